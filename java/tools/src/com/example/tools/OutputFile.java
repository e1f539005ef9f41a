package com.example.tools;

import java.io.Closeable;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermission;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ThreadLocalRandom;

/**
 * An output file that never holds a partial result: it is written under a
 * hidden temporary name in the same folder and renamed over the target when
 * complete. The temporary file is created as any new file is (the umask
 * applies) and takes the mode of the file it replaces. An existing output
 * that is an input (also through a link or another path), read-only, or not
 * a regular file is refused before anything is written. If the program is
 * stopped (Ctrl-C) the temporary file goes and the target stays as it was.
 *
 * <p>The name "-" stands for standard output, written directly.
 */
final class OutputFile implements Closeable {
    static final String STANDARD_STREAM = "-";

    private final String name;
    private final Path target;     // the file renamed over (a symlink's target); null for standard output
    private final Path temporary;
    private OutputStream stream;
    private boolean committed;

    private OutputFile(String name, Path target, Path temporary) {
        this.name = name;
        this.target = target;
        this.temporary = temporary;
    }

    /**
     * Checks the output against the inputs and creates its temporary file;
     * the message of an IOException is one plain line that names the output.
     */
    static OutputFile create(String name, List<Path> inputs) throws IOException {
        if (name.equals(STANDARD_STREAM)) return new OutputFile(name, null, null);
        Path path = Path.of(name);
        Path target = path;
        if (Files.exists(path)) {
            if (Files.isDirectory(path)) throw failure(name, "it is a folder");
            if (!Files.isRegularFile(path)) {
                throw failure(name, "it is not a regular file (\"-\" writes to standard output)");
            }
            target = path.toRealPath();
            for (Path input : inputs) {
                if (Files.exists(input) && Files.isSameFile(input, target)) {
                    String which = input.toString().equals(name) ? "" : " (as " + input + ")";
                    throw failure(name, "it is an input of this run" + which + "; give the output another name");
                }
            }
            if (isReadOnly(target)) throw failure(name, "it is read-only");
        } else if (Files.isSymbolicLink(path)) {
            throw failure(name, "it is a link to a file that does not exist");
        }
        Path folder = target.toAbsolutePath().getParent();
        if (!Files.exists(folder)) throw failure(name, "the folder " + folder + " does not exist");
        if (!Files.isDirectory(folder)) throw failure(name, folder + " is not a folder");
        Path temporary = folder.resolve("." + target.getFileName() + "." + Long.toHexString(
                ThreadLocalRandom.current().nextLong() & Long.MAX_VALUE) + ".part");
        try {
            Files.createFile(temporary);
        } catch (IOException e) {
            throw failure(name, "cannot create a file in " + folder + ": " + PlainReason.of(e));
        }
        temporary.toFile().deleteOnExit();
        OutputFile output = new OutputFile(name, target, temporary);
        try {
            if (Files.exists(target)) {
                Files.setPosixFilePermissions(temporary, Files.getPosixFilePermissions(target));
            }
        } catch (IOException | UnsupportedOperationException e) {
            output.close();
            throw failure(name, "cannot give the new file the mode of the old one");
        }
        return output;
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
        return new IOException("cannot write " + name + ": " + reason);
    }

    /** The name as the user gave it. */
    String name() {
        return name;
    }

    /** The name for messages. */
    String describe() {
        return target == null ? "standard output" : name;
    }

    boolean isStandardOutput() {
        return target == null;
    }

    /** The temporary file to write (null for standard output). */
    Path temporary() {
        return temporary;
    }

    /** A stream into the temporary file, or standard output. */
    OutputStream stream() throws IOException {
        if (stream == null) {
            stream = target == null ? new UnclosedStream(System.out) : Files.newOutputStream(temporary);
        }
        return stream;
    }

    /** Puts the complete file in place of the target. */
    void commit() throws IOException {
        if (stream != null) stream.close();
        if (target == null) return;
        try {
            Files.move(temporary, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            throw failure(name, PlainReason.of(e));
        }
        committed = true;
    }

    /** Removes the temporary file unless it was committed. */
    @Override
    public void close() {
        if (committed || temporary == null) return;
        try {
            if (stream != null) stream.close();
        } catch (IOException e) {
            // the file goes anyway
        }
        try {
            Files.deleteIfExists(temporary);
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
}
