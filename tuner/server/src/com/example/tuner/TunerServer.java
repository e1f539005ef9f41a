package com.example.tuner;

import com.example.tools.audio.LevelTrace;
import com.example.tools.audio.WavWriter;
import com.example.tools.fit.TargetFit;
import com.example.tools.library.ChainSettings;
import com.example.tools.library.ConfigFile;
import com.example.tools.library.ValueSchema;
import com.example.tools.response.CurveColors;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.BufferedOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.BindException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.Semaphore;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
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
 * a file name. An upload goes into a file of the server's own naming in a
 * scratch folder, is decoded and removed at once; the folder goes on exit.
 *
 * <p>Each page opens a session and names it in every request: its audio,
 * its renders and its downloads are its own. A download names the values,
 * block size and audio the page shows, so it is never an older render.
 *
 * <p>No client can hold the server: a request's head and body must arrive
 * within {@link #REQUEST_SECONDS} (idle connections are closed after as
 * long), an answer must be taken within {@link #ANSWER_SECONDS}, and there
 * are threads enough for many slow clients at once. The memory a request
 * can use is bounded by the workbench.
 */
public final class TunerServer {
    static final int DEFAULT_PORT = 8765;
    static final int MAX_UPLOAD_BYTES = 64 * 1024 * 1024;
    /** A fit's form: the page's fields and the text of a target and a measurement file. */
    static final int MAX_FIT_BYTES = 8 * 1024 * 1024;
    /**
     * Fits whose forms are read (each up to MAX_FIT_BYTES, and its decoded
     * copies) or run at a time; the next one is answered busy at once, before
     * its form is read, so what waits holds no memory.
     */
    static final int FIT_FORMS = Workbench.HEAVY_TASKS;
    static final int REQUEST_SECONDS = 5;
    static final int ANSWER_SECONDS = 120;
    static final int THREADS = 256;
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

    /** The page's ES modules, each served under its own name from page/. */
    static final List<String> PAGE_MODULES = List.of("main.js", "state.js", "format.js", "controls.js", "chart.js",
            "render.js", "levels.js", "player.js", "presets.js", "fit.js", "sources.js");

    private final Map<String, Route> routes = new HashMap<>();
    private final Semaphore fitForms = new Semaphore(FIT_FORMS);
    private final Workbench workbench;
    private final HttpServer server;
    private final int port;

    private TunerServer(Path root, int requestedPort, Workbench workbench) throws IOException {
        this.workbench = workbench;
        Path tuner = root.resolve("tuner");
        Path web = tuner.resolve("page");
        Path chart = tuner.resolve("node_modules/uplot/dist");
        if (!Files.isRegularFile(chart.resolve("uPlot.iife.min.js"))) {
            throw new IOException("the charting library is missing: run npm ci in " + tuner);
        }
        page("/", web.resolve("index.html"), "text/html; charset=utf-8");
        for (String module : PAGE_MODULES) page("/" + module, web.resolve(module), "text/javascript; charset=utf-8");
        page("/style.css", web.resolve("style.css"), "text/css; charset=utf-8");
        page("/favicon.ico", web.resolve("favicon.svg"), "image/svg+xml");
        page("/uPlot.js", chart.resolve("uPlot.iife.min.js"), "text/javascript; charset=utf-8");
        page("/uPlot.css", chart.resolve("uPlot.min.css"), "text/css; charset=utf-8");
        page("/presets/flat.conf", root.resolve("examples/flat.conf"), "text/plain; charset=utf-8");
        page("/presets/warm.conf", root.resolve("examples/warm.conf"), "text/plain; charset=utf-8");
        page("/presets/flat-pad.conf", root.resolve("examples/flat-pad.conf"), "text/plain; charset=utf-8");
        page("/presets/warm-pad.conf", root.resolve("examples/warm-pad.conf"), "text/plain; charset=utf-8");
        routes.put("/api/session", new Route("POST", this::session));
        routes.put("/api/response", new Route("POST", this::response));
        routes.put("/api/render", new Route("POST", this::render));
        routes.put("/api/audio", new Route("GET", this::audio));
        routes.put("/api/download", new Route("GET", this::download));
        routes.put("/api/upload", new Route("POST", this::upload));
        routes.put("/api/demo", new Route("POST", this::demo));
        routes.put("/api/import", new Route("POST", this::importConfig));
        routes.put("/api/export", new Route("POST", this::export));
        routes.put("/api/fit", new Route("POST", this::fit));
        routes.put("/api/measure", new Route("POST", this::measure));
        routes.put("/api/units", new Route("POST", this::units));
        routes.put("/api/schema", new Route("GET", this::schema));
        routes.put("/api/colors", new Route("GET", this::colors));

        try {
            server = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), requestedPort), 0);
        } catch (BindException e) {
            throw new IOException("port " + requestedPort + " on 127.0.0.1 is in use (another tuner?): stop that"
                    + " server or give another port with --port N (0 picks a free one)", e);
        }
        server.createContext("/", this::dispatch);
        // A thread per request being read: a slow client holds one for at
        // most REQUEST_SECONDS and never keeps the others waiting. The
        // library calls themselves are serialised by the workbench.
        ThreadPoolExecutor threads = new ThreadPoolExecutor(THREADS, THREADS, 30, TimeUnit.SECONDS,
                new LinkedBlockingQueue<>());
        threads.allowCoreThreadTimeOut(true);
        server.setExecutor(threads);
        port = server.getAddress().getPort();
    }

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        // The JDK's server reads its time limits once, when it is first used:
        // the whole request, head and body, within REQUEST_SECONDS (a
        // connection that sends nothing is closed as soon), the answer within
        // ANSWER_SECONDS of the request's end; both checked every second.
        System.setProperty("sun.net.httpserver.maxReqTime", Integer.toString(REQUEST_SECONDS));
        System.setProperty("sun.net.httpserver.maxRspTime", Integer.toString(ANSWER_SECONDS));
        System.setProperty("sun.net.httpserver.timerMillis", "1000");
        System.setProperty("sun.net.httpserver.clockTick", "1000");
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
        routes.put(path, new Route("GET", exchange -> Http.send(exchange, 200, type, Files.readAllBytes(file))));
    }

    private void dispatch(HttpExchange exchange) {
        try {
            checkOrigin(exchange);
            String path = exchange.getRequestURI().getPath();
            Route route = routes.get(path);
            if (route == null) throw new HttpError(404, "no such page: " + Http.clip(path));
            if (!route.method.equals(exchange.getRequestMethod())) {
                throw new HttpError(405, path + " takes " + route.method + " requests");
            }
            route.action.run(exchange);
        } catch (HttpError e) {
            Http.sendError(exchange, e.status, e.getMessage());
        } catch (IOException e) {
            Http.sendError(exchange, 400, "the request could not be read: " + e.getMessage());
        } catch (RuntimeException | OutOfMemoryError e) {
            // The server keeps serving whatever a request did.
            System.err.println("corvassa-tuner: " + exchange.getRequestURI().getPath() + ": " + e);
            Http.sendError(exchange, 500, "internal error: " + e);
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
        if (host == null || !own.contains(host.toLowerCase(Locale.ROOT))) {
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

    private void session(HttpExchange exchange) throws IOException, HttpError {
        Http.body(exchange, Http.MAX_FORM_BYTES);
        Session session = workbench.openSession();
        Http.sendJson(exchange, new JsonText().string("page", session.id).raw("input", describe(session.input())));
    }

    private void response(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> form = Http.form(exchange);
        Session session = workbench.session(form.get("page"));
        Workbench.Curves curves = workbench.response(session, values(form), "1".equals(form.get("effects")));
        StringBuilder list = new StringBuilder("[");
        for (int c = 0; c < curves.names.size(); c++) {
            if (c > 0) list.append(',');
            list.append(new JsonText().string("name", curves.names.get(c)).numbers("db", curves.db.get(c)));
        }
        Http.sendJson(exchange, new JsonText().number("rate", curves.rate)
                .numbers("frequencies", curves.frequencies).raw("curves", list.append(']').toString()));
    }

    private void render(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> form = Http.form(exchange);
        Session session = workbench.session(form.get("page"));
        Workbench.Render r = workbench.render(session, inputId(form), values(form), block(form), warmUp(form), true);
        Http.sendJson(exchange, new JsonText().number("render", r.id).raw("input", describe(r.dry))
                .number("block", r.blockFrames).number("warmUpSeconds", r.warmUpFrames / (double) r.dry.rate)
                .raw("warmUpWhole", String.valueOf(r.warmUpFrames > 0 && r.warmUpFrames == r.dry.frames()))
                .number("lufsDry", r.dry.lufs).number("lufsProcessed", r.processed.lufs)
                .number("peakDb", r.peakDb).number("rmsDb", r.rmsDb)
                .number("overFullScale", r.overFullScale).number("clippedPcm16", r.clippedPcm16)
                .number("clippedInChain", r.clippedInChain).raw("levels", levels(r.levels))
                .number("samples", r.processed.samples.length).numbers("matchedGains", r.matchedGains()));
    }

    /** The processed audio's level over time: per bin its peak (null for silence) and where the chain clips. */
    private static String levels(LevelTrace t) {
        double[] peaks = new double[t.bins()];
        double[] inside = new double[t.bins()];
        double[] over = new double[t.bins()];
        for (int b = 0; b < t.bins(); b++) {
            peaks[b] = t.peakDb(b);
            inside[b] = t.clippedInside(b);
            over[b] = t.overFullScale(b);
        }
        return new JsonText().number("binSeconds", t.binSeconds()).numbers("peakDb", peaks).numbers("inside", inside)
                .numbers("over", over).toString();
    }

    /** A render's dry or processed samples for the page's player: little-endian floats, interleaved. */
    private void audio(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> query = Http.query(exchange);
        Workbench.Render r = workbench.session(query.get("page")).last();
        if (r == null || !Long.toString(r.id).equals(query.get("render"))) {
            throw new HttpError(409, "that render has been replaced by a newer one");
        }
        String which = query.getOrDefault("which", "");
        Workbench.Audio audio;
        if (which.equals("dry")) audio = r.dry;
        else if (which.equals("processed")) audio = r.processed;
        else throw new HttpError(400, "which= takes dry or processed");
        float[] samples = audio.samples;
        Http.stream(exchange, "application/octet-stream", 4L * samples.length, out -> {
            DataOutputStream data = new DataOutputStream(new BufferedOutputStream(out, 1 << 16));
            for (float x : samples) data.writeInt(Integer.reverseBytes(Float.floatToRawIntBits(x)));
            data.flush();
        });
    }

    /**
     * The processed audio as a WAV file, rendered from exactly what the
     * request names: the page's audio, the values and the block size (the
     * page's last render when it was made from them).
     */
    private void download(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> query = Http.query(exchange);
        String format = query.getOrDefault("format", "float");
        WavWriter.Format wav;
        if (format.equals("float")) wav = WavWriter.Format.FLOAT32;
        else if (format.equals("pcm16")) wav = WavWriter.Format.PCM16;
        else throw new HttpError(400, "format= takes float or pcm16");
        Session session = workbench.session(query.get("page"));
        Workbench.Render r = workbench.renderOf(session, inputId(query), values(query), block(query), warmUp(query));
        Workbench.Audio audio = r.processed;
        // Named after the audio and the preset the page shows (preset=), in safe characters only.
        String name = DownloadName.of(r.dry.name,
                query.get("preset"), format.equals("float") ? "float32" : "pcm16");
        exchange.getResponseHeaders().set("Content-Disposition", "attachment; filename=\"" + name + "\"");
        Http.stream(exchange, "audio/wav", 0, out -> {
            try (WavWriter writer = WavWriter.toStream(out, wav, audio.channels, audio.rate, audio.frames())) {
                writer.write(audio.samples, audio.samples.length);
                writer.finish();
            }
        });
    }

    private void upload(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> query = Http.query(exchange);
        String name = Http.clip(query.getOrDefault("name", "upload"));
        Path file = workbench.scratchFile("upload");
        try {
            try {
                Http.bodyToFile(exchange, MAX_UPLOAD_BYTES, file);
            } catch (HttpError e) {
                throw new HttpError(e.status, name + ": " + e.getMessage());
            }
            Session session = workbench.session(query.get("page"));
            Http.sendJson(exchange, new JsonText().raw("input", describe(workbench.upload(session, name, file))));
        } finally {
            Files.deleteIfExists(file);
        }
    }

    private void demo(HttpExchange exchange) throws IOException, HttpError {
        Session session = workbench.session(Http.form(exchange).get("page"));
        workbench.useDemo(session);
        Http.sendJson(exchange, new JsonText().raw("input", describe(session.input())));
    }

    private void importConfig(HttpExchange exchange) throws IOException, HttpError {
        ConfigFile.Reading reading = ConfigFile.parse(Http.body(exchange, ConfigFile.MAX_BYTES));
        float[] all = reading.applyTo(ChainSettings.defaultValues());
        List<String> skipped = reading.problems().stream().map(Object::toString).collect(Collectors.toList());
        Http.sendJson(exchange, new JsonText().floats("values", all).number("applied", reading.stored().size())
                .strings("skipped", skipped));
    }

    /**
     * What the effects make of the page's values: one text per value, read
     * from the library's effects (the construction values themselves for the
     * raw defaults), and whether the tablet factors apply (a device text
     * that names a tablet, and values that go through the mappings).
     */
    private void units(HttpExchange exchange) throws IOException, HttpError {
        TunerValues values = values(Http.form(exchange));
        ChainSettings settings = values.raw() ? ChainSettings.raw(ChainSettings.defaultValues(), values.device)
                : ChainSettings.mapped(values.all(), values.device);
        List<String> units = UnitTexts.of(settings);
        if (values.raw()) units.replaceAll(text -> "raw: " + text);
        Http.sendJson(exchange, new JsonText().strings("units", units)
                .raw("tabletFactors", String.valueOf(settings.isTablet() && settings.isMapped())));
    }

    private void schema(HttpExchange exchange) throws IOException, HttpError {
        Http.sendJson(exchange, SchemaAnswer.of(ValueSchema.LIBRARY));
    }

    /** The response curves' colours, as corvassa-response draws them. */
    private void colors(HttpExchange exchange) throws IOException, HttpError {
        Http.sendJson(exchange, new JsonText().strings("effects", CurveColors.effectsAsHex())
                .string("compared", CurveColors.hex(CurveColors.COMPARED)));
    }

    private void export(HttpExchange exchange) throws IOException, HttpError {
        TunerValues values = values(Http.form(exchange));
        byte[] text = values.toConfig().getBytes(StandardCharsets.UTF_8);
        exchange.getResponseHeaders().set("Content-Disposition", "attachment; filename=\"corvassa.conf\"");
        Http.send(exchange, 200, "text/plain; charset=utf-8", text);
    }

    /**
     * Fits the bands and the volume to the target file sent (and the
     * measurement, when sent), with the page's other values; answers the
     * sixteen values, the fit's one line and the curve fitted to, at the
     * frequencies of the page's curves (null outside the fit's range).
     */
    private void fit(HttpExchange exchange) throws IOException, HttpError {
        if (!fitForms.tryAcquire()) {
            Http.drop(exchange);
            throw new HttpError(503, "busy: " + FIT_FORMS + " fits are being read or run; try again");
        }
        try {
            fitForm(exchange);
        } finally {
            fitForms.release();
        }
    }

    private void fitForm(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> form = Http.form(exchange, MAX_FIT_BYTES);
        Session session = workbench.session(form.get("page"));
        String target = form.get("target");
        if (target == null) throw new HttpError(400, "no target file sent");
        double headroom;
        try {
            headroom = Double.parseDouble(form.getOrDefault("headroom", "0").trim());
        } catch (NumberFormatException e) {
            throw new HttpError(400, "headroom takes 0 to " + (int) TargetFit.MAX_HEADROOM + " dB");
        }
        String measured = form.get("measured");
        Workbench.Fit fit = workbench.fit(session, values(form), headroom, form.getOrDefault("range", "20-20000"),
                target, Http.clip(form.getOrDefault("targetName", "target")), measured,
                measured == null ? null : Http.clip(form.getOrDefault("measuredName", "measurement")));
        Http.sendJson(exchange, new JsonText().floats("values", fit.answer.values).string("line", fit.answer.line)
                .strings("warnings", fit.answer.warnings).number("rate", fit.target.rate).string("name", fit.target.names.get(0))
                .numbers("frequencies", fit.target.frequencies).numbers("db", fit.target.db.get(0)));
    }

    /**
     * "Fit to target..." from a recording of corvassa-measure's sweep: the
     * page uploads the sweep (part=sweep), then the recording
     * (part=recording), each as the audio is uploaded; the analysis's text
     * is the measurement the fit then corrects, and its curve is drawn.
     */
    private void measure(HttpExchange exchange) throws IOException, HttpError {
        Map<String, String> query = Http.query(exchange);
        String name = Http.clip(query.getOrDefault("name", "upload"));
        String part = query.getOrDefault("part", "");
        if (!part.equals("sweep") && !part.equals("recording")) throw new HttpError(400, "part= is sweep or recording");
        Session session = workbench.session(query.get("page"));
        Path file = workbench.scratchFile("measure");
        try {
            try {
                Http.bodyToFile(exchange, MAX_UPLOAD_BYTES, file);
            } catch (HttpError e) {
                throw new HttpError(e.status, name + ": " + e.getMessage());
            }
            if (part.equals("sweep")) {
                workbench.keepSweep(session, name, file);
                file = null;  // kept for the recording
                Http.sendJson(exchange, new JsonText().string("name", name));
                return;
            }
            Workbench.Measured m = workbench.measure(session, name, file);
            Http.sendJson(exchange, new JsonText().string("name", m.name).string("text", m.analysed.text)
                    .string("line", m.analysed.summary).number("rate", m.curve.rate)
                    .string("curve", m.curve.names.get(0)).numbers("db", m.curve.db.get(0)));
        } finally {
            if (file != null) Files.deleteIfExists(file);
        }
    }

    private static TunerValues values(Map<String, String> fields) throws HttpError {
        return TunerValues.parse(fields.get("device"), fields.get("values"), fields.get("chain"));
    }

    private static long inputId(Map<String, String> fields) throws HttpError {
        try {
            return Long.parseLong(fields.getOrDefault("input", ""));
        } catch (NumberFormatException e) {
            throw new HttpError(400, "input= must name the page's audio by its number");
        }
    }

    private static int block(Map<String, String> fields) throws HttpError {
        try {
            return Integer.parseInt(fields.getOrDefault("block", "480"));
        } catch (NumberFormatException e) {
            throw new HttpError(400, "the block size is not a whole number");
        }
    }

    /** The warm-up in seconds (warmup=, 0 when not given). */
    private static double warmUp(Map<String, String> fields) throws HttpError {
        String text = fields.getOrDefault("warmup", "0").trim();
        double seconds;
        try {
            seconds = Double.parseDouble(text);
        } catch (NumberFormatException e) {
            seconds = Double.NaN;
        }
        if (!(seconds >= 0 && seconds <= Workbench.MAX_WARM_UP_SECONDS)) {
            throw new HttpError(400, "the warm-up takes 0 to " + (int) Workbench.MAX_WARM_UP_SECONDS + " seconds, not "
                    + Http.clip(text));
        }
        return seconds;
    }

    private static String describe(Workbench.Audio audio) {
        return new JsonText().number("id", audio.id).string("name", audio.name).number("channels", audio.channels)
                .number("rate", audio.rate).number("frames", audio.frames())
                .number("seconds", audio.frames() / (double) audio.rate).number("lufs", audio.lufs).toString();
    }

    private static void removeTree(Path folder) {
        try (Stream<Path> paths = Files.walk(folder)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        } catch (IOException | UncheckedIOException e) {
            // Nothing left to do at exit.
        }
    }
}
