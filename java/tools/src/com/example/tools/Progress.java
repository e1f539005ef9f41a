package com.example.tools;

import java.io.PrintStream;

/**
 * A percentage on standard error: one bar redrawn in place on a terminal,
 * a plain line every ten percent otherwise (logs, pipes).
 */
final class Progress {
    private static final int BAR_WIDTH = 40;

    private final PrintStream err;
    private final boolean terminal;
    private final long total;
    private int shown = -1;

    Progress(PrintStream err, boolean terminal, long total) {
        this.err = err;
        this.terminal = terminal;
        this.total = total;
    }

    void update(long done) {
        int percent = total <= 0 ? 100 : (int) Math.min(100, done * 100 / total);
        if (percent == shown || (!terminal && percent / 10 == Math.max(shown, 0) / 10)) return;
        shown = percent;
        if (terminal) {
            int filled = percent * BAR_WIDTH / 100;
            err.print("\r[" + "#".repeat(filled) + " ".repeat(BAR_WIDTH - filled) + "] " + percent + "%");
            if (percent == 100) err.println();
        } else {
            err.println("corvassa-render: " + percent + "%");
        }
        err.flush();
    }
}
