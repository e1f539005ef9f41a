package com.example.tools.cli;

import com.example.tools.library.PlainReason;
import java.io.Closeable;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.channels.Channels;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFilePermission;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ThreadLocalRandom;

/**
 * An output file that never holds a partial result: it is written under a
 * hidden temporary name in the same folder and renamed over the target when
 * complete. The temporary file is created as any new file is (the umask
 * applies) and takes the mode of the file it replaces. An existing output is
 * replaced only when the caller says so (-y); one that is an input (also
 * through a link or another path), read-only, or not a regular file is
 * refused in any case, before anything is written. If the program is
 * stopped (Ctrl-C) or fails, the temporary file goes and the target stays as
 * it was.
 *
 * <p>The folder is held open while the file is written, and the temporary
 * file is created, renamed and removed through it: a folder renamed in the
 * meantime keeps neither a stray temporary file nor half a result.
 *
 * <p>The name "-" stands for standard output, written directly; it is
 * refused when it is a file this run reads (as in {@code >> INPUT.wav}).
 */
public final class OutputFile implements Closeable {
    static final String STANDARD_STREAM = "-";
    private static final Path STANDARD_OUTPUT = Path.of("/dev/stdout");
    private static final Path STANDARD_INPUT = Path.of("/dev/stdin");

    /** The files not yet committed or removed, which a Ctrl-C removes. */
    private static final Set<OutputFile> PENDING = new LinkedHashSet<>();
    /** The run's own temporary files (not outputs), which go when the JVM ends; guarded by PENDING. */
    private static final List<Path> SCRATCH = new ArrayList<>();
    /** Set (under PENDING) once the JVM shuts down: no temporary file is created after that. */
    private static volatile boolean stopping;

    static {
        Runtime.getRuntime().addShutdownHook(new Thread(OutputFile::removePending, "remove temporary files"));
    }

    private final String name;
    private final Path target;     // the file renamed over (a symlink's target); null for standard output
    private final SecureDirectoryStream<Path> folder;  // the target's folder, held open
    private final Path temporary;  // the temporary file's name in folder
    private SeekableByteChannel channel;
    private OutputStream stream;
    private boolean done;          // committed, or removed

    private OutputFile(String name, Path target, SecureDirectoryStream<Path> folder, Path temporary) {
        this.name = name;
        this.target = target;
        this.folder = folder;
        this.temporary = temporary;
    }

    /**
     * Checks the output against the inputs and creates its temporary file;
     * the message of an IOException is one plain line that names the output.
     * An output that exists is refused.
     */
    static OutputFile create(String name, List<Path> inputs) throws IOException {
        return create(name, inputs, false);
    }

    /**
     * As {@link #create(String, List)}; an output that exists is replaced
     * only when overwrite is true (-y), and refused otherwise.
     */
    static OutputFile create(String name, List<Path> inputs, boolean overwrite) throws IOException {
        if (name.equals(STANDARD_STREAM)) {
            checkStandardOutput(inputs);
            return new OutputFile(name, null, null, null);
        }
        Path path = Path.of(name);
        Path target = path;
        Set<PosixFilePermission> mode = null;  // the replaced file's, for the new one
        if (Files.exists(path)) {
            if (Files.isDirectory(path)) throw failure(name, "it is a folder");
            if (!Files.isRegularFile(path)) {
                throw failure(name, "it is not a regular file (\"-\" writes to standard output)");
            }
            target = path.toRealPath();
            for (Path input : inputs) {
                if (Files.exists(input) && Files.isSameFile(input, target)) {
                    String which = input.toString().equals(name) ? "" : " (as " + describe(input) + ")";
                    throw failure(name, "it is an input of this run" + which + "; give the output another name");
                }
            }
            if (isReadOnly(target)) throw failure(name, "it is read-only");
            if (!overwrite) throw failure(name, "it exists; -y or --overwrite replaces it");
            // Read now: once the temporary file is there, the folder may be renamed (and the path gone).
            mode = modeOf(name, target);
        } else if (Files.isSymbolicLink(path)) {
            throw failure(name, "it is a link to a file that does not exist");
        }
        Path folderPath = target.toAbsolutePath().getParent();
        if (!Files.exists(folderPath)) throw failure(name, "the folder " + folderPath + " does not exist");
        if (!Files.isDirectory(folderPath)) throw failure(name, folderPath + " is not a folder");
        SecureDirectoryStream<Path> folder = openFolder(name, folderPath);
        Path temporary = Path.of("." + target.getFileName() + "."
                + Long.toHexString(ThreadLocalRandom.current().nextLong() & Long.MAX_VALUE) + ".part");
        OutputFile output = new OutputFile(name, target, folder, temporary);
        // Created and listed under one lock, so a Ctrl-C finds every temporary file there is.
        synchronized (PENDING) {
            try {
                if (stopping) throw new IOException("the run is stopping");
                output.channel = folder.newByteChannel(temporary,
                        EnumSet.of(StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE));
            } catch (IOException e) {
                closeQuietly(folder);
                throw failure(name, "cannot create a file in " + folderPath + ": " + PlainReason.of(e));
            }
            PENDING.add(output);
        }
        try {
            if (mode != null) folder.getFileAttributeView(temporary, PosixFileAttributeView.class).setPermissions(mode);
        } catch (IOException | UnsupportedOperationException e) {
            output.close();
            throw failure(name, "cannot give the new file the mode of the old one");
        }
        return output;
    }

    private static Set<PosixFilePermission> modeOf(String name, Path file) throws IOException {
        try {
            return Files.getPosixFilePermissions(file);
        } catch (IOException | UnsupportedOperationException e) {
            throw failure(name, "cannot give the new file the mode of the old one");
        }
    }

    private static SecureDirectoryStream<Path> openFolder(String name, Path folder) throws IOException {
        DirectoryStream<Path> stream;
        try {
            stream = Files.newDirectoryStream(folder);
        } catch (IOException e) {
            throw failure(name, "cannot open the folder " + folder + ": " + PlainReason.of(e));
        }
        if (stream instanceof SecureDirectoryStream) return (SecureDirectoryStream<Path>) stream;
        closeQuietly(stream);
        throw failure(name, "this system cannot write files through an open folder");
    }

    /**
     * Refuses standard output when it is a regular file the run reads, as
     * {@code corvassa-render INPUT.wav - >> INPUT.wav} makes it: the same
     * device and inode, whatever the name.
     */
    private static void checkStandardOutput(List<Path> inputs) throws IOException {
        try {
            if (!Files.readAttributes(STANDARD_OUTPUT, BasicFileAttributes.class).isRegularFile()) return;
        } catch (IOException e) {
            return;  // closed, or no such name here: nothing to compare
        }
        for (Path input : inputs) {
            boolean same;
            try {
                same = Files.isSameFile(STANDARD_OUTPUT, input);
            } catch (NoSuchFileException e) {
                same = false;
            }
            if (same) {
                throw failure("standard output", "it is " + describe(input)
                        + ", an input of this run; give the output another name");
            }
        }
    }

    private static String describe(Path input) {
        return input.equals(STANDARD_INPUT) ? "standard input" : input.toString();
    }

    /** Read-only by its mode: nobody may write it, whoever runs the tool (root included). */
    private static boolean isReadOnly(Path file) throws IOException {
        if (!Files.isWritable(file)) return true;
        try {
            Set<PosixFilePermission> mode = Files.getPosixFilePermissions(file, LinkOption.NOFOLLOW_LINKS);
            return !mode.contains(PosixFilePermission.OWNER_WRITE) && !mode.contains(PosixFilePermission.GROUP_WRITE)
                    && !mode.contains(PosixFilePermission.OTHERS_WRITE);
        } catch (UnsupportedOperationException e) {
            return false;
        }
    }

    static IOException failure(String name, String reason) {
        return new IOException("cannot write " + Names.shown(name) + ": " + reason);
    }

    /** The name for messages. */
    String describe() {
        return target == null ? "standard output" : Names.shown(name);
    }

    boolean isStandardOutput() {
        return target == null;
    }

    /** The temporary file, open for writing from its start (not for standard output). */
    SeekableByteChannel channel() {
        return channel;
    }

    /**
     * A stream into the temporary file, or into standard output. Standard
     * output is written unbuffered by the system's descriptor, so a full disk
     * or a closed pipe fails the write as it does for a file.
     */
    OutputStream stream() {
        if (stream == null) {
            stream = target == null ? new UnclosedStream(new FileOutputStream(FileDescriptor.out))
                    : Channels.newOutputStream(channel);
        }
        return stream;
    }

    /** Writes content into {@link #stream()}. */
    @FunctionalInterface
    interface Writing {
        void writeTo(OutputStream stream) throws IOException;
    }

    /**
     * Writes into {@link #stream()}; a failed write becomes an IOException
     * whose message is one plain line that names the output.
     */
    void write(Writing writing) throws IOException {
        try {
            writing.writeTo(stream());
        } catch (IOException e) {
            throw failure(target == null ? "standard output" : name, PlainReason.of(e));
        }
    }

    /** Puts the complete file in place of the target. */
    void commit() throws IOException {
        if (stream != null) stream.close();
        if (target == null) return;
        synchronized (this) {
            try {
                channel.close();
                folder.move(temporary, folder, target.getFileName());
            } catch (IOException e) {
                throw failure(name, PlainReason.of(e));
            }
            done = true;
        }
    }

    /** Removes the temporary file unless it was committed. */
    @Override
    public void close() {
        if (target == null) return;
        remove();
        closeQuietly(folder);
        synchronized (PENDING) {
            PENDING.remove(this);
        }
    }

    private synchronized void remove() {
        if (done) return;
        closeQuietly(channel);
        try {
            folder.deleteFile(temporary);
        } catch (IOException e) {
            // gone already, or nothing more to do
        }
        done = true;
    }

    /**
     * A new empty file in the system's temporary folder, removed when the JVM
     * ends: made and listed under the lock the removal takes, so that no
     * Ctrl-C comes between (as it can with deleteOnExit).
     */
    public static Path scratchFile(String prefix, String suffix) throws IOException {
        synchronized (PENDING) {
            if (stopping) throw new IOException("the run is stopping");
            Path file = Files.createTempFile(prefix, suffix);
            SCRATCH.add(file);
            return file;
        }
    }

    /**
     * Runs use, which reads a scratch file, with the removal held off until
     * it is done; once the JVM shuts down, the thread waits for its end instead.
     */
    public static void whileScratchFilesStay(Runnable use) {
        synchronized (PENDING) {
            awaitShutdownIfStopping();
            use.run();
        }
    }

    private static void removePending() {
        synchronized (PENDING) {
            stopping = true;
            for (OutputFile output : PENDING) output.remove();
            for (Path file : SCRATCH) {
                try {
                    Files.deleteIfExists(file);
                } catch (IOException e) {
                    // nothing more to do
                }
            }
        }
    }

    /**
     * Once the JVM shuts down (Ctrl-C), a write that fails failed because its
     * temporary file was removed, and is no fault to report: the calling
     * thread then waits for the JVM to end with the signal's status (130).
     * Printing the failure, or System.exit(1) after the hooks have run, would
     * end the run as a failed one instead. Returns at once otherwise.
     */
    static void awaitShutdownIfStopping() {
        if (!stopping) return;
        while (true) {
            try {
                Thread.sleep(Long.MAX_VALUE);
            } catch (InterruptedException e) {
                // keep waiting: the JVM ends this thread
            }
        }
    }

    private static void closeQuietly(Closeable c) {
        try {
            if (c != null) c.close();
        } catch (IOException e) {
            // nothing more to do
        }
    }

    /** Standard output stays open for the summary lines after the data. */
    private static final class UnclosedStream extends java.io.FilterOutputStream {
        UnclosedStream(OutputStream out) {
            super(out);
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            out.write(b, off, len);
        }

        @Override
        public void close() throws IOException {
            flush();
        }
    }

    /**
     * Why a tool's outputs cannot all be written, or null: two of them go to
     * standard output, or two names reach the same file. {@code noun} is what
     * the tool calls its outputs ("output", "report").
     */
    static String clash(List<String> names, String noun) {
        for (int i = 0; i < names.size(); i++) {
            for (int j = 0; j < i; j++) {
                String a = names.get(i);
                String b = names.get(j);
                if (a.equals(STANDARD_STREAM) && b.equals(STANDARD_STREAM)) {
                    return "only one " + noun + " can be standard output";
                }
                if (!a.equals(STANDARD_STREAM) && samePath(a, b)) {
                    return "two " + noun + "s name " + Names.shown(a) + (a.equals(b) ? "" : " (as " + Names.shown(b) + ")");
                }
            }
        }
        return null;
    }

    /**
     * Whether two output names reach the same file: the same file when both
     * exist (through links, linked folders or hard links), else the same
     * name in the same folder once links are resolved.
     */
    static boolean samePath(String a, String b) {
        Path pa = Path.of(a);
        Path pb = Path.of(b);
        try {
            if (Files.exists(pa) && Files.exists(pb)) return Files.isSameFile(pa, pb);
        } catch (IOException e) {
            // compared by name below
        }
        return identity(pa).equals(identity(pb));
    }

    /** The file's real path, or for a name that does not exist its real folder and its name. */
    private static Path identity(Path p) {
        Path absolute = p.toAbsolutePath().normalize();
        try {
            if (Files.exists(absolute)) return absolute.toRealPath();
            Path folder = absolute.getParent();
            if (folder != null && Files.exists(folder)) return folder.toRealPath().resolve(absolute.getFileName());
        } catch (IOException e) {
            // the name as it is
        }
        return absolute;
    }
}
