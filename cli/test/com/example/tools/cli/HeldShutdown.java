package com.example.tools.cli;

import java.util.concurrent.TimeUnit;

/**
 * Runs corvassa-render with one more shutdown hook, which holds the JVM's
 * end until the tool's thread has stopped running (blocked or waiting for
 * half a second; 20 s at most). What the tool does once Ctrl-C has removed
 * its temporary file then shows every time, where the JVM most often ends
 * before it gets that far.
 */
final class HeldShutdown {
    private HeldShutdown() {}

    public static void main(String[] args) {
        Thread tool = Thread.currentThread();
        Runtime.getRuntime().addShutdownHook(new Thread(() -> awaitStopped(tool), "hold the JVM's end"));
        RenderTool.main(args);
    }

    private static void awaitStopped(Thread tool) {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        long stoppedSince = System.nanoTime();
        while (System.nanoTime() < deadline) {
            if (tool.getState() == Thread.State.RUNNABLE) stoppedSince = System.nanoTime();
            if (System.nanoTime() - stoppedSince > TimeUnit.MILLISECONDS.toNanos(500)) return;
            try {
                Thread.sleep(5);
            } catch (InterruptedException e) {
                return;
            }
        }
    }
}
