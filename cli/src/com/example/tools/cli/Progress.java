package com.example.tools.cli;

import java.io.PrintStream;

/**
 * A percentage bar on standard error, redrawn in place. It is drawn only on
 * a terminal: in a log or a pipe it would be noise between the messages.
 */
final class Progress {
    private static final int BAR_WIDTH = 40;

    private final PrintStream err;
    private final long total;
    private int shown = -1;

    Progress(PrintStream err, long total) {
        this.err = err;
        this.total = total;
    }

    /**
     * Whether standard error is a terminal, as the launcher found it (the JVM
     * cannot tell: System.console() asks about standard input and output).
     */
    static boolean standardErrorIsTerminal() {
        return Boolean.getBoolean("corvassa.stderrIsTerminal");
    }

    void update(long done) {
        int percent = total <= 0 ? 100 : (int) Math.min(100, done * 100 / total);
        if (percent == shown) return;
        shown = percent;
        int filled = percent * BAR_WIDTH / 100;
        err.print("\r[" + "#".repeat(filled) + " ".repeat(BAR_WIDTH - filled) + "] " + percent + "%");
        if (percent == 100) err.println();
        err.flush();
    }
}
