package com.example.tools.library;

/**
 * The log the library writes through (Android's liblog, which on a desktop
 * prints each line to standard error). Its one setting here is the lowest
 * priority printed, which is process-wide: the library's own calls obey it.
 */
public final class LibraryLog {
    private LibraryLog() {}

    /**
     * Prints the library's warnings and errors only: its INFO line that a
     * config file cannot be opened, which every run without a file gives,
     * stays out of a quiet run's standard error. Without the tools' native
     * library on the library path the line shows as before.
     */
    public static synchronized void warningsOnly() {
        try {
            System.loadLibrary("corvassa_tools");
        } catch (UnsatisfiedLinkError e) {
            return;
        }
        setWarningsOnly();
    }

    private static native void setWarningsOnly();
}
