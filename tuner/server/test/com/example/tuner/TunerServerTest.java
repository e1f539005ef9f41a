package com.example.tuner;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.io.TempDir;

/** The server as its launcher runs it, against clients that send slowly or not at all. */
class TunerServerTest {
    private static final Pattern URL = Pattern.compile("http://127\\.0\\.0\\.1:(\\d+)/");

    @TempDir Path root;
    private Process server;
    private int port;

    /** A project folder with the files the server serves (their content does not matter here). */
    @BeforeEach
    void start() throws IOException {
        Path page = Files.createDirectories(root.resolve("tuner/page"));
        List<String> names = new ArrayList<>(List.of("index.html", "style.css", "favicon.svg"));
        names.addAll(TunerServer.PAGE_MODULES);
        for (String name : names) Files.writeString(page.resolve(name), name + "\n");
        Path chart = Files.createDirectories(root.resolve("tuner/node_modules/uplot/dist"));
        Files.writeString(chart.resolve("uPlot.iife.min.js"), "\n");
        Files.writeString(chart.resolve("uPlot.min.css"), "\n");
        Path examples = Files.createDirectories(root.resolve("examples"));
        for (String preset : new String[] {"flat", "warm", "flat-pad", "warm-pad"})
            Files.writeString(examples.resolve(preset + ".conf"), "\n");
        Path launcher = Path.of(System.getProperty("corvassa.bin"), "corvassa-tuner");
        server = new ProcessBuilder(launcher.toString(), "--root", root.toString(), "--port", "0")
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        BufferedReader out = new BufferedReader(new InputStreamReader(server.getInputStream(), StandardCharsets.UTF_8));
        String line = out.readLine();
        Matcher url = URL.matcher(line == null ? "" : line);
        assertTrue(url.find(), "the server's first line names its address: " + line);
        port = Integer.parseInt(url.group(1));
    }

    @AfterEach
    void stop() throws InterruptedException {
        server.destroy();
        if (!server.waitFor(10, TimeUnit.SECONDS)) server.destroyForcibly();
    }

    @Test
    @Timeout(60)
    void slowClientsNeitherHoldTheServerNorKeepTheirConnections() throws Exception {
        String host = "Host: 127.0.0.1:" + port + "\r\n";
        List<String> halves = List.of(
                "",                                          // connected, nothing sent
                "GET / HTTP/1.1\r\n" + host,                 // a head without its end
                "POST /api/render HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\npage=",  // a body begun
                "POST /api/upload HTTP/1.1\r\n" + host + "Content-Length: 67108864\r\n\r\nRIFF");
        List<Socket> slow = new ArrayList<>();
        long opened = System.nanoTime();
        for (int k = 0; k < 40; k++) {
            Socket socket = new Socket("127.0.0.1", port);
            OutputStream out = socket.getOutputStream();
            out.write(halves.get(k % halves.size()).getBytes(StandardCharsets.ISO_8859_1));
            out.flush();
            slow.add(socket);
        }
        Thread.sleep(200);

        // A normal client is answered at once, again and again.
        for (int k = 0; k < 5; k++) {
            long start = System.nanoTime();
            assertEquals("HTTP/1.1 200 OK", get(host));
            long millis = (System.nanoTime() - start) / 1_000_000;
            assertTrue(millis < 2000, "answered in " + millis + " ms");
        }

        // The server closes every slow connection once its time is up.
        for (Socket socket : slow) {
            socket.setSoTimeout((TunerServer.REQUEST_SECONDS + 10) * 1000);
            try (InputStream in = socket.getInputStream()) {
                while (in.read() >= 0) {
                    // An answer (408, 400) may come first; the end of the stream is what counts.
                }
            } catch (SocketTimeoutException e) {
                throw new AssertionError("a slow connection was kept open", e);
            } catch (IOException e) {
                // Reset by the server: closed as well.
            }
            socket.close();
        }
        double seconds = (System.nanoTime() - opened) / 1e9;
        assertTrue(seconds < TunerServer.REQUEST_SECONDS + 4, "the last slow connection closed after " + seconds + " s");
    }

    /**
     * While as many fit forms as the gate lets in are being received, the
     * next fit is answered busy at once, before its form is read into
     * memory; once they end, fits are taken again.
     */
    @Test
    @Timeout(60)
    void fitsBeyondTheGateAreAnsweredBusyBeforeTheirFormsAreRead() throws Exception {
        String host = "Host: 127.0.0.1:" + port + "\r\n";
        List<Socket> held = new ArrayList<>();
        for (int k = 0; k < TunerServer.FIT_FORMS; k++) {
            Socket socket = new Socket("127.0.0.1", port);
            socket.getOutputStream().write(("POST /api/fit HTTP/1.1\r\n" + host + "Content-Length: "
                    + TunerServer.MAX_FIT_BYTES + "\r\n\r\ntarget=20+1").getBytes(StandardCharsets.ISO_8859_1));
            socket.getOutputStream().flush();
            held.add(socket);
        }
        Thread.sleep(500);
        String body = "page=none&target=" + "1".repeat(1 << 20);
        String[] busy = post(host, "/api/fit", body);
        assertEquals("HTTP/1.1 503 Service Unavailable", busy[0]);
        assertEquals("busy: " + TunerServer.FIT_FORMS + " fits are being read or run; try again", busy[1]);
        for (Socket socket : held) socket.close();
        Thread.sleep(500);
        String[] taken = post(host, "/api/fit", body);
        assertTrue(!taken[0].contains(" 503 "), taken[0] + ": " + taken[1]);
    }

    /** The status line and the last line of a whole POST request's answer. */
    private String[] post(String host, String path, String body) throws IOException {
        try (Socket socket = new Socket("127.0.0.1", port)) {
            socket.setSoTimeout(10000);
            byte[] bytes = body.getBytes(StandardCharsets.ISO_8859_1);
            socket.getOutputStream().write(("POST " + path + " HTTP/1.1\r\n" + host + "Connection: close\r\n"
                    + "Content-Length: " + bytes.length + "\r\n\r\n").getBytes(StandardCharsets.ISO_8859_1));
            socket.getOutputStream().write(bytes);
            BufferedReader in = new BufferedReader(new InputStreamReader(socket.getInputStream(),
                    StandardCharsets.UTF_8));
            String status = in.readLine();
            String last = status;
            for (String line = in.readLine(); line != null; line = in.readLine()) last = line;
            return new String[] {status, last};
        }
    }

    /** The status line of a whole GET / request. */
    private String get(String host) throws IOException {
        try (Socket socket = new Socket("127.0.0.1", port)) {
            socket.setSoTimeout(10000);
            socket.getOutputStream().write(("GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")
                    .getBytes(StandardCharsets.ISO_8859_1));
            BufferedReader in = new BufferedReader(new InputStreamReader(socket.getInputStream(),
                    StandardCharsets.ISO_8859_1));
            return in.readLine();
        }
    }
}
