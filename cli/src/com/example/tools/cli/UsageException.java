package com.example.tools.cli;

/** A command line the tool cannot run; the message is shown as one line. */
final class UsageException extends Exception {
    private static final long serialVersionUID = 1L;

    UsageException(String message) {
        super(message);
    }
}
