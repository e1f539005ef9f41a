package com.example.tuner;

import com.sun.net.httpserver.HttpExchange;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;

/** The request and answer pieces of the tuner's actions: bodies, forms, queries, and the replies. */
final class Http {
    static final int MAX_FORM_BYTES = 64 * 1024;

    private Http() {}

    /** Writes an answer's body into a stream. */
    interface Body {
        void writeTo(OutputStream out) throws IOException;
    }

    /**
     * The request body, refused when larger than max bytes. A refused body
     * is read on and dropped, so the client reads the answer that names the
     * limit: closing the connection on a client that is still sending would
     * reset it first. The time a request may take bounds what is dropped.
     */
    static byte[] body(HttpExchange exchange, int max) throws IOException, HttpError {
        long declared = declaredLength(exchange);
        try (InputStream in = exchange.getRequestBody()) {
            byte[] bytes = declared > max ? null : in.readNBytes(max + 1);
            if (bytes == null || bytes.length > max) {
                discard(in);
                throw new HttpError(413, "too large: the limit is " + size(max));
            }
            return bytes;
        }
    }

    /** Reads the request body on and drops it, so that the client reads the answer (a refusal). */
    static void drop(HttpExchange exchange) throws IOException {
        try (InputStream in = exchange.getRequestBody()) {
            discard(in);
        }
    }

    /** The request body into a file, refused (and the file removed) when larger than max bytes. */
    static void bodyToFile(HttpExchange exchange, int max, Path file) throws IOException, HttpError {
        long declared = declaredLength(exchange);
        try (InputStream in = exchange.getRequestBody()) {
            if (declared > max) {
                discard(in);
                throw new HttpError(413, "too large (" + size(declared) + "): the upload limit is " + size(max));
            }
            long written;
            try (OutputStream out = Files.newOutputStream(file)) {
                written = copy(in, out, max + 1L);
            }
            if (written > max) {
                Files.deleteIfExists(file);
                discard(in);
                throw new HttpError(413, "too large: the upload limit is " + size(max));
            }
        }
    }

    /** "64 MB", "64.0 MB" for a little over, "64 KiB". */
    static String size(long bytes) {
        if (bytes < 1 << 20) return bytes / 1024 + " KiB";
        if (bytes % (1 << 20) == 0) return bytes / (1 << 20) + " MB";
        return String.format(Locale.ROOT, "%.1f MB", bytes / (double) (1 << 20));
    }

    private static long declaredLength(HttpExchange exchange) throws HttpError {
        String length = exchange.getRequestHeaders().getFirst("Content-Length");
        try {
            return length == null ? -1 : Long.parseLong(length.trim());
        } catch (NumberFormatException e) {
            throw new HttpError(400, "bad Content-Length");
        }
    }

    private static long copy(InputStream in, OutputStream out, long limit) throws IOException {
        byte[] buffer = new byte[1 << 16];
        long total = 0;
        int n;
        while (total < limit && (n = in.read(buffer, 0, (int) Math.min(buffer.length, limit - total))) > 0) {
            out.write(buffer, 0, n);
            total += n;
        }
        return total;
    }

    private static void discard(InputStream in) throws IOException {
        copy(in, OutputStream.nullOutputStream(), Long.MAX_VALUE);
    }

    static Map<String, String> form(HttpExchange exchange) throws IOException, HttpError {
        return form(exchange, MAX_FORM_BYTES);
    }

    /** The request body's form fields, refused when the body is larger than max bytes. */
    static Map<String, String> form(HttpExchange exchange, int max) throws IOException, HttpError {
        return pairs(new String(body(exchange, max), StandardCharsets.UTF_8));
    }

    static Map<String, String> query(HttpExchange exchange) throws HttpError {
        String query = exchange.getRequestURI().getRawQuery();
        return query == null ? Map.of() : pairs(query);
    }

    /** key=value pairs joined by &, percent-encoded; a key given twice keeps its last value. */
    static Map<String, String> pairs(String text) throws HttpError {
        Map<String, String> pairs = new LinkedHashMap<>();
        for (String pair : text.split("&")) {
            if (pair.isEmpty()) continue;
            int eq = pair.indexOf('=');
            try {
                String key = URLDecoder.decode(eq < 0 ? pair : pair.substring(0, eq), StandardCharsets.UTF_8);
                String value = eq < 0 ? "" : URLDecoder.decode(pair.substring(eq + 1), StandardCharsets.UTF_8);
                pairs.put(key, value);
            } catch (IllegalArgumentException e) {
                throw new HttpError(400, "badly encoded form field: " + clip(pair));
            }
        }
        return pairs;
    }

    static void sendJson(HttpExchange exchange, JsonText json) throws IOException {
        send(exchange, 200, "application/json", json.toString().getBytes(StandardCharsets.UTF_8));
    }

    static void sendError(HttpExchange exchange, int status, String message) {
        try {
            String line = message.replaceAll("[\\r\\n]+", " ") + "\n";
            send(exchange, status, "text/plain; charset=utf-8", line.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            // The client has gone; nothing to tell it.
        }
    }

    static void send(HttpExchange exchange, int status, String type, byte[] body) throws IOException {
        headers(exchange, type);
        exchange.sendResponseHeaders(status, body.length == 0 ? -1 : body.length);
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(body);
        }
    }

    /** A large answer written as it is made, so no copy of it is held in memory. */
    static void stream(HttpExchange exchange, String type, long length, Body body) throws IOException {
        headers(exchange, type);
        exchange.sendResponseHeaders(200, length);
        try (OutputStream out = exchange.getResponseBody()) {
            body.writeTo(out);
        }
    }

    private static void headers(HttpExchange exchange, String type) {
        exchange.getResponseHeaders().set("Content-Type", type);
        exchange.getResponseHeaders().set("Cache-Control", "no-store");
        exchange.getResponseHeaders().set("X-Content-Type-Options", "nosniff");
    }

    static String clip(String text) {
        return text.length() > 80 ? text.substring(0, 80) + "..." : text;
    }
}
