package com.example.tools.check;

import com.example.tools.library.PlainReason;
import java.io.IOException;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Locale;

/**
 * The files corvassa-check reads: each file named on the command line, and
 * every .wav file under each folder named there, searched recursively and
 * sorted by path, so two runs over the same tree check the same files in the
 * same order. Links to files are read; links to folders are not followed (a
 * loop of links cannot make the search endless, nor reach outside the tree).
 * A folder that cannot be searched is listed with its reason.
 */
public final class CheckInputs {
    /** A file to check, or a place that could not be searched (reason not null). */
    public static final class Entry {
        public final String path;
        public final String reason;

        Entry(String path, String reason) {
            this.path = path;
            this.reason = reason;
        }
    }

    private CheckInputs() {}

    public static List<Entry> find(List<String> inputs) {
        List<Entry> entries = new ArrayList<>();
        for (String input : inputs) {
            Path path = Path.of(input);
            if (Files.isDirectory(path)) entries.addAll(search(path));
            else entries.add(new Entry(input, null));
        }
        return entries;
    }

    private static List<Entry> search(Path named) {
        List<Path> found = new ArrayList<>();
        List<Entry> failed = new ArrayList<>();
        // A folder named through a link is searched where the link points; the
        // paths found are given under the name the command line used.
        Path folder;
        try {
            folder = Files.isSymbolicLink(named) ? named.toRealPath() : named;
        } catch (IOException e) {
            return List.of(new Entry(named.toString(), "cannot search it: " + PlainReason.of(e)));
        }
        try {
            Files.walkFileTree(folder, new SimpleFileVisitor<>() {
                @Override
                public FileVisitResult visitFile(Path file, BasicFileAttributes attributes) {
                    boolean wav = file.getFileName().toString().toLowerCase(Locale.ROOT).endsWith(".wav");
                    // Without FOLLOW_LINKS a link comes here as itself, whatever it points to.
                    boolean regular = attributes.isRegularFile()
                            || (attributes.isSymbolicLink() && Files.isRegularFile(file));
                    if (wav && regular) found.add(named.resolve(folder.relativize(file)));
                    return FileVisitResult.CONTINUE;
                }

                @Override
                public FileVisitResult visitFileFailed(Path file, IOException e) {
                    failed.add(new Entry(file.toString(), "cannot search it: " + PlainReason.of(e)));
                    return FileVisitResult.CONTINUE;
                }
            });
        } catch (IOException e) {
            failed.add(new Entry(folder.toString(), "cannot search it: " + PlainReason.of(e)));
        }
        Collections.sort(found);
        List<Entry> entries = new ArrayList<>();
        for (Path file : found) entries.add(new Entry(file.toString(), null));
        entries.addAll(failed);
        return entries;
    }
}
