package com.example.tools.library;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import javax.imageio.IIOException;

/** The reason of an I/O failure in plain words, without the path the caller names anyway. */
public final class PlainReason {
    private PlainReason() {}

    public static String of(IOException e) {
        // Image I/O wraps the stream's own failure in a message of its own.
        if (e instanceof IIOException && e.getCause() instanceof IOException) return of((IOException) e.getCause());
        if (e instanceof NoSuchFileException) return "no such file";
        if (e instanceof AccessDeniedException) return "permission denied";
        if (e instanceof NotDirectoryException) return "a part of the path is not a folder";
        if (e instanceof FileSystemException) {
            String reason = ((FileSystemException) e).getReason();
            return reason == null ? "cannot be accessed" : words(reason);
        }
        String message = e.getMessage();
        if (message == null) return "an input/output error";
        // Writes to a descriptor (standard output) fail with the system's reason alone.
        if (message.equals("No space left on device") || message.equals("Broken pipe")
                || message.equals("Input/output error")) {
            return words(message);
        }
        // java.io puts the system's reason in parentheses after the path.
        if (e instanceof FileNotFoundException && message.endsWith(")") && message.contains(" (")) {
            return words(message.substring(message.lastIndexOf(" (") + 2, message.length() - 1));
        }
        return message;
    }

    private static String words(String systemReason) {
        switch (systemReason) {
            case "No such file or directory":
                return "no such file";
            case "Is a directory":
                return "it is a folder";
            case "Not a directory":
                return "a part of the path is not a folder";
            case "Permission denied":
                return "permission denied";
            case "No space left on device":
                return "the disk is full";
            case "Broken pipe":
                return "the pipe was closed by the program reading it";
            case "Read-only file system":
                return "the file system is read-only";
            default:
                return systemReason.isEmpty() ? systemReason
                        : Character.toLowerCase(systemReason.charAt(0)) + systemReason.substring(1);
        }
    }
}
