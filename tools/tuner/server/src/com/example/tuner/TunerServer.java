package com.example.tuner;

import com.example.tools.ConfigFile;
import com.example.tools.Settings;
import com.example.tools.WavWriter;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Executors;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * corvassa-tuner: the tuning workbench's web server. It serves the page and
 * answers the page's requests through the library, on the loopback
 * interface only.
 *
 * <p>What a request can reach is fixed when the server starts: a table of
 * URL paths, each either one file of the page (or of the charting library
 * and the example presets) or one action. No part of a request ever becomes
 * a file name. Uploads are decoded in memory (the WAV reader gets its own
 * file in a scratch folder, removed at once; the folder goes on exit).
 */
public final class TunerServer {
    static final int DEFAULT_PORT = 8765;
    static final int MAX_UPLOAD_BYTES = 64 * 1024 * 1024;
    static final int MAX_FORM_BYTES = 64 * 1024;
    static final String USAGE = "usage: corvassa-tuner [--port N] [--root PROJECT_DIR]   (port "
            + DEFAULT_PORT + " unless given; 0 picks a free one)";

    private interface Action {
        void run(HttpExchange exchange) throws IOException, HttpError;
    }

    /** One entry of the table: the method it answers and what it does. */
    private static final class Route {
        final String method;
        final Action action;

        Route(String method, Action action) {
            this.method = method;
            this.action = action;
        }
    }

    private final Map<String, Route> routes = new HashMap<>();
    private final Workbench workbench;
    private final HttpServer server;
    private final int port;

    private TunerServer(Path root, int requestedPort, Workbench workbench) throws IOException {
        this.workbench = workbench;
        Path tuner = root.resolve("tools/tuner");
        Path web = tuner.resolve("page");
        Path chart = tuner.resolve("node_modules/uplot/dist");
        if (!Files.isRegularFile(chart.resolve("uPlot.iife.min.js"))) {
            throw new IOException("the charting library is missing: run npm ci in " + tuner);
        }
        page("/", web.resolve("index.html"), "text/html; charset=utf-8");
        page("/app.js", web.resolve("app.js"), "text/javascript; charset=utf-8");
        page("/units.js", web.resolve("units.js"), "text/javascript; charset=utf-8");
        page("/style.css", web.resolve("style.css"), "text/css; charset=utf-8");
        page("/uPlot.js", chart.resolve("uPlot.iife.min.js"), "text/javascript; charset=utf-8");
        page("/uPlot.css", chart.resolve("uPlot.min.css"), "text/css; charset=utf-8");
        page("/presets/flat.conf", root.resolve("examples/flat.conf"), "text/plain; charset=utf-8");
        page("/presets/warm.conf", root.resolve("examples/warm.conf"), "text/plain; charset=utf-8");
        routes.put("/api/response", new Route("POST", this::response));
        routes.put("/api/render", new Route("POST", this::render));
        routes.put("/api/audio", new Route("GET", this::audio));
        routes.put("/api/download", new Route("GET", this::download));
        routes.put("/api/upload", new Route("POST", this::upload));
        routes.put("/api/demo", new Route("POST", this::demo));
        routes.put("/api/import", new Route("POST", this::importConfig));
        routes.put("/api/export", new Route("POST", this::export));

        server = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), requestedPort), 0);
        server.createContext("/", this::dispatch);
        // Several threads, so the page's files come while a render runs; the
        // library calls themselves are serialised by the workbench.
        server.setExecutor(Executors.newFixedThreadPool(4));
        port = server.getAddress().getPort();
    }

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        int port = DEFAULT_PORT;
        Path root = Path.of(".");
        for (int i = 0; i < args.length; i++) {
            String option = args[i];
            if (option.equals("--help") || option.equals("-h")) {
                System.out.println(USAGE);
                return;
            }
            if (!option.equals("--port") && !option.equals("--root")) usageError("unexpected argument " + option);
            if (++i == args.length) usageError(option + " needs a value");
            if (option.equals("--root")) {
                root = Path.of(args[i]);
                continue;
            }
            try {
                port = Integer.parseInt(args[i]);
            } catch (NumberFormatException e) {
                port = -1;
            }
            if (port < 0 || port > 65535) usageError("--port takes a whole number from 0 to 65535, not " + args[i]);
        }
        try {
            Path scratch = Files.createTempDirectory("corvassa-tuner");
            Runtime.getRuntime().addShutdownHook(new Thread(() -> removeTree(scratch)));
            TunerServer tuner = new TunerServer(root, port, new Workbench(scratch));
            tuner.server.start();
            System.out.println("Corvassa tuner: http://127.0.0.1:" + tuner.port + "/");
            System.out.flush();
        } catch (IOException e) {
            System.err.println("corvassa-tuner: " + e.getMessage());
            System.exit(1);
        }
    }

    private static void usageError(String message) {
        System.err.println("corvassa-tuner: " + message + "\n" + USAGE);
        System.exit(2);
    }

    private void page(String path, Path file, String type) throws IOException {
        if (!Files.isRegularFile(file)) throw new IOException("missing page file " + file);
        routes.put(path, new Route("GET", exchange -> send(exchange, 200, type, Files.readAllBytes(file))));
    }

    private void dispatch(HttpExchange exchange) {
        try {
            checkOrigin(exchange);
            String path = exchange.getRequestURI().getPath();
            Route route = routes.get(path);
            if (route == null) throw new HttpError(404, "no such page: " + clip(path));
            if (!route.method.equals(exchange.getRequestMethod())) {
                throw new HttpError(405, path + " takes " + route.method + " requests");
            }
            route.action.run(exchange);
        } catch (HttpError e) {
            sendError(exchange, e.status, e.getMessage());
        } catch (IOException e) {
            sendError(exchange, 400, "the request could not be read: " + e.getMessage());
        } catch (RuntimeException | OutOfMemoryError e) {
            // The server keeps serving whatever a request did.
            System.err.println("corvassa-tuner: " + exchange.getRequestURI().getPath() + ": " + e);
            sendError(exchange, 500, "internal error: " + e);
        } finally {
            exchange.close();
        }
    }

    /**
     * Only pages of this server may drive it. The Host header must name the
     * loopback address or name with this port, which a page of another site
     * cannot arrange even by pointing its own name at 127.0.0.1; a browser
     * request that comes from another site's page is refused too.
     */
    private void checkOrigin(HttpExchange exchange) throws HttpError {
        String host = exchange.getRequestHeaders().getFirst("Host");
        List<String> own = List.of("127.0.0.1:" + port, "localhost:" + port);
        if (host == null || !own.contains(host.toLowerCase(java.util.Locale.ROOT))) {
            throw new HttpError(403, "refused: the Host header must be 127.0.0.1:" + port + " or localhost:" + port);
        }
        String origin = exchange.getRequestHeaders().getFirst("Origin");
        if (origin != null && !origin.equals("http://" + own.get(0)) && !origin.equals("http://" + own.get(1))) {
            throw new HttpError(403, "refused: a request from another site's page");
        }
        String site = exchange.getRequestHeaders().getFirst("Sec-Fetch-Site");
        if (site != null && !site.equals("same-origin") && !site.equals("none")) {
            throw new HttpError(403, "refused: a request from another site's page");
        }
    }

    private void response(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> form = form(exchange);
        TunerValues values = TunerValues.parse(form.get("device"), form.get("values"));
        Workbench.Curves curves = workbench.response(values, "1".equals(form.get("effects")));
        StringBuilder list = new StringBuilder("[");
        for (int c = 0; c < curves.names.size(); c++) {
            if (c > 0) list.append(',');
            list.append(new JsonText().string("name", curves.names.get(c)).numbers("db", curves.db.get(c)));
        }
        sendJson(exchange, new JsonText().number("rate", Workbench.RESPONSE_RATE)
                .numbers("frequencies", curves.frequencies).raw("curves", list.append(']').toString()));
    }

    private void render(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> form = form(exchange);
        TunerValues values = TunerValues.parse(form.get("device"), form.get("values"));
        int block;
        try {
            block = Integer.parseInt(form.getOrDefault("block", "480"));
        } catch (NumberFormatException e) {
            throw new HttpError(400, "the block size is not a whole number");
        }
        Workbench.Render r = workbench.render(values, block);
        sendJson(exchange, new JsonText().raw("input", describe(r.dry)).number("block", r.blockFrames)
                .number("lufsDry", r.dry.lufs).number("lufsProcessed", r.processed.lufs)
                .number("peakDb", r.peakDb).number("rmsDb", r.rmsDb)
                .number("overFullScale", r.overFullScale).number("clippedPcm16", r.clippedPcm16)
                .number("samples", r.processed.samples.length).numbers("matchedGains", r.matchedGains()));
    }

    /** The last render's dry or processed samples for the page's player: little-endian floats, interleaved. */
    private void audio(HttpExchange exchange) throws IOException, HttpError {
        Workbench.Render r = lastRender();
        String which = query(exchange).getOrDefault("which", "");
        Workbench.Audio audio;
        if (which.equals("dry")) audio = r.dry;
        else if (which.equals("processed")) audio = r.processed;
        else throw new HttpError(400, "which= takes dry or processed");
        ByteBuffer bytes = ByteBuffer.allocate(4 * audio.samples.length).order(ByteOrder.LITTLE_ENDIAN);
        bytes.asFloatBuffer().put(audio.samples);
        send(exchange, 200, "application/octet-stream", bytes.array());
    }

    private void download(HttpExchange exchange) throws IOException, HttpError {
        Workbench.Render r = lastRender();
        String format = query(exchange).getOrDefault("format", "float");
        Workbench.Audio audio = r.processed;
        byte[] wav;
        if (format.equals("float")) wav = WavBytes.of(audio.samples, audio.channels, audio.rate, WavWriter.Format.FLOAT32);
        else if (format.equals("pcm16")) wav = WavBytes.of(audio.samples, audio.channels, audio.rate, WavWriter.Format.PCM16);
        else throw new HttpError(400, "format= takes float or pcm16");
        exchange.getResponseHeaders().set("Content-Disposition",
                "attachment; filename=\"corvassa-processed-" + format + ".wav\"");
        send(exchange, 200, "audio/wav", wav);
    }

    private void upload(HttpExchange exchange) throws IOException, HttpError {
        String name = query(exchange).getOrDefault("name", "upload");
        byte[] bytes = body(exchange, MAX_UPLOAD_BYTES);
        sendJson(exchange, new JsonText().raw("input", describe(workbench.upload(clip(name), bytes))));
    }

    private void demo(HttpExchange exchange) throws IOException, HttpError {
        body(exchange, MAX_FORM_BYTES);
        workbench.useDemo();
        sendJson(exchange, new JsonText().raw("input", describe(workbench.input())));
    }

    private void importConfig(HttpExchange exchange) throws IOException, HttpError {
        String device = query(exchange).getOrDefault("device", "");
        if (device.length() > TunerValues.MAX_DEVICE_LENGTH) throw new HttpError(400, "the device text is too long");
        byte[] bytes = body(exchange, ConfigFile.MAX_BYTES);
        float[] params = new float[Settings.PARAM_COUNT];
        float[] eq = new float[Settings.BAND_COUNT];
        ConfigFile.Reading reading = workbench.importConfig(bytes, device, params, eq);
        float[] all = new float[TunerValues.COUNT];
        System.arraycopy(params, 0, all, 0, params.length);
        System.arraycopy(eq, 0, all, params.length, eq.length);
        List<String> skipped = reading.skipped.stream().map(Object::toString).collect(Collectors.toList());
        sendJson(exchange, new JsonText().floats("values", all).number("applied", reading.entries.size())
                .strings("skipped", skipped));
    }

    private void export(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> form = form(exchange);
        TunerValues values = TunerValues.parse(form.get("device"), form.get("values"));
        exchange.getResponseHeaders().set("Content-Disposition", "attachment; filename=\"corvassa.conf\"");
        send(exchange, 200, "text/plain; charset=utf-8", values.toConfig().getBytes(StandardCharsets.UTF_8));
    }

    private Workbench.Render lastRender() throws HttpError {
        Workbench.Render r = workbench.last();
        if (r == null) throw new HttpError(409, "nothing rendered yet");
        return r;
    }

    private static String describe(Workbench.Audio audio) {
        return new JsonText().string("name", audio.name).number("channels", audio.channels)
                .number("rate", audio.rate).number("frames", audio.frames())
                .number("seconds", audio.frames() / (double) audio.rate).number("lufs", audio.lufs).toString();
    }

    /**
     * The request body, refused when larger than max bytes. A refused body
     * is read on (up to a bound) and dropped: closing the connection on a
     * client that is still sending would reset it before it reads the answer.
     */
    private static byte[] body(HttpExchange exchange, int max) throws IOException, HttpError {
        String length = exchange.getRequestHeaders().getFirst("Content-Length");
        String limit = max >= 1 << 20 ? max / (1 << 20) + " MB" : max / 1024 + " KiB";
        long declared;
        try {
            declared = length == null ? -1 : Long.parseLong(length.trim());
        } catch (NumberFormatException e) {
            throw new HttpError(400, "bad Content-Length");
        }
        try (InputStream in = exchange.getRequestBody()) {
            byte[] bytes = declared > max ? null : in.readNBytes(max + 1);
            if (bytes == null || bytes.length > max) {
                discard(in, 4L * max);
                throw new HttpError(413, "too large: at most " + limit);
            }
            return bytes;
        }
    }

    private static void discard(InputStream in, long limit) throws IOException {
        byte[] buffer = new byte[1 << 16];
        for (long left = limit; left > 0;) {
            int n = in.read(buffer, 0, (int) Math.min(buffer.length, left));
            if (n < 0) break;
            left -= n;
        }
    }

    private static Map<String, String> form(HttpExchange exchange) throws IOException, HttpError {
        return pairs(new String(body(exchange, MAX_FORM_BYTES), StandardCharsets.UTF_8));
    }

    private static Map<String, String> query(HttpExchange exchange) throws HttpError {
        String query = exchange.getRequestURI().getRawQuery();
        return query == null ? Map.of() : pairs(query);
    }

    /** key=value pairs joined by &, percent-encoded; a key given twice keeps its last value. */
    private static Map<String, String> pairs(String text) throws HttpError {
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

    private static void sendJson(HttpExchange exchange, JsonText json) throws IOException {
        send(exchange, 200, "application/json", json.toString().getBytes(StandardCharsets.UTF_8));
    }

    private static void sendError(HttpExchange exchange, int status, String message) {
        try {
            String line = message.replaceAll("[\\r\\n]+", " ") + "\n";
            send(exchange, status, "text/plain; charset=utf-8", line.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            // The client has gone; nothing to tell it.
        }
    }

    private static void send(HttpExchange exchange, int status, String type, byte[] body) throws IOException {
        exchange.getResponseHeaders().set("Content-Type", type);
        exchange.getResponseHeaders().set("Cache-Control", "no-store");
        exchange.getResponseHeaders().set("X-Content-Type-Options", "nosniff");
        exchange.sendResponseHeaders(status, body.length == 0 ? -1 : body.length);
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(body);
        }
    }

    private static String clip(String text) {
        return text.length() > 80 ? text.substring(0, 80) + "..." : text;
    }

    private static void removeTree(Path folder) {
        try (Stream<Path> paths = Files.walk(folder)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        } catch (IOException | UncheckedIOException e) {
            // Nothing left to do at exit.
        }
    }
}
