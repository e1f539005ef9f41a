package com.example.tuner;

/** A request the tuner cannot serve: an HTTP 4xx status and one line that says why. */
final class HttpError extends Exception {
    private static final long serialVersionUID = 1L;
    final int status;

    HttpError(int status, String message) {
        super(message);
        this.status = status;
    }
}
