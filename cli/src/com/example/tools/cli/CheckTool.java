package com.example.tools.cli;

import com.example.tools.audio.LevelMeter;
import com.example.tools.check.CheckConfig;
import com.example.tools.check.CheckInputs;
import com.example.tools.check.CheckReports;
import com.example.tools.check.CheckResults;
import com.example.tools.check.FileCheck;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import picocli.CommandLine.Command;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;

/**
 * corvassa-check: every WAV file of a catalogue through one or more chains,
 * in parallel, with the figures that decide whether a preset can ship: peak
 * and true peak, samples above full scale, samples clipped inside the chain,
 * and the loudness before and after. Nothing is written but the reports.
 */
@Command(name = CheckTool.NAME, mixinStandardHelpOptions = true, versionProvider = Version.class,
        sortOptions = false, usageHelpAutoWidth = true,
        description = {
            "Runs every INPUT (WAV files, and the .wav files under folders, searched recursively in path order;"
                + " links to folders are not followed) through each --config's chain in blocks, as an app calls"
                + " processAudio, and reports per file and config: frames, channels, rate, output peak (dBFS), true"
                + " peak (dBTP, ITU-R BS.1770-4, 4x oversampled), samples above full scale in the output, samples"
                + " clipped inside the chain by the volume boost, and the integrated loudness (LUFS) of input and"
                + " output.",
            "The summary lists the worst files of each config first (most clipped inside the chain, then highest"
                + " true peak). A file that cannot be read is listed with its reason and the run goes on.",
            ""},
        footer = {"%nExamples:",
            "  corvassa-check --config examples/warm.conf music/",
            "  corvassa-check --config a.conf --config b.conf --csv out.csv --report out.html music/",
            "  corvassa-check --config warm.conf --max-clipped 0 --max-true-peak -1 test-set/"})
public final class CheckTool extends CommandLines.Tool implements Callable<Integer> {
    static final String NAME = "corvassa-check";
    static final int LIMIT_CROSSED = 5;
    /** The files per config whose level over time the report draws. */
    static final int TRACED_FILES = 10;
    private static final int WORST_SHOWN = 10;

    @Option(names = "--config", order = 1, paramLabel = "FILE",
            description = {"A configuration file, read by the library; give it again for more chains: every file"
                    + " goes through every one. Without any, the raw defaults (no config file: every effect at its"
                    + " construction value, no mapping), as corvassa-render runs them.",
                    "Lines the library skips or reads only in part are reported as warnings."})
    List<String> configs = new ArrayList<>();

    @Mixin
    CommonOptions common;

    @Option(names = "--block", order = 3, paramLabel = "FRAMES", defaultValue = "480",
            description = "Frames per processAudio call, 1 to " + RenderTool.MAX_BLOCK_FRAMES
                    + " (default: ${DEFAULT-VALUE}).")
    int blockFrames;

    @Option(names = {"-j", "--jobs"}, order = 4, paramLabel = "N",
            description = "Files checked at once, each in a worker thread with a chain of its own (default: the"
                    + " processors of this machine).")
    Integer jobs;

    @Option(names = "--csv", order = 5, paramLabel = "FILE",
            description = "One row per file and config: " + CheckReports.CSV_HEADER + ",lufs_change,error."
                    + " \"-\" is standard output.")
    String csv;

    @Option(names = "--json", order = 6, paramLabel = "FILE",
            description = "The same rows as JSON objects (non-finite figures as null). \"-\" is standard output.")
    String json;

    @Option(names = "--report", order = 7, paramLabel = "FILE.html",
            description = "One self-contained HTML page: a sortable table, each config's distributions of true"
                    + " peak and loudness change, and the level over time of its worst " + TRACED_FILES + " files.")
    String report;

    @Option(names = "--max-clipped", order = 8, paramLabel = "N",
            description = "Exit status 5 when a file has more than N samples clipped inside the chain.")
    Long maxClipped;

    @Option(names = "--max-true-peak", order = 9, paramLabel = "DB",
            description = "Exit status 5 when a file's true peak is above DB dBTP.")
    Double maxTruePeak;

    @Mixin
    WarmUp warmUp;

    @Parameters(paramLabel = "INPUT", arity = "1..*", description = "WAV files and folders.")
    List<String> inputs;

    private boolean terminal;

    private CheckTool() {}

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err, Progress.standardErrorIsTerminal()));
    }

    /** Runs the tool; returns the exit status. */
    public static int run(String[] args, PrintStream out, PrintStream err, boolean terminal) {
        return run(NAME, args, out, err, terminal);
    }

    /** As run, under another name (the corvassa command's "corvassa check"). */
    static int run(String name, String[] args, PrintStream out, PrintStream err, boolean terminal) {
        CheckTool tool = new CheckTool();
        tool.terminal = terminal;
        Map<String, String> shared = CommandLines.exitStatus();
        Map<String, String> status = new LinkedHashMap<>();
        status.put("0", "every file was read and no limit was crossed; the reports are written");
        status.put("1", "a file could not be read (it is listed; the reports are written), or a report or config"
                + " file could not be read or written (a report that exists is refused without -y; none is written)");
        status.put("2", shared.get("2"));
        status.put("3", shared.get("3"));
        status.put("4", "the reports are written, but the summary could not be: standard output failed");
        status.put("5", "a file crossed --max-clipped or --max-true-peak; the reports are written");
        status.put("130", shared.get("130"));
        return tool.run(name, args, out, err, status);
    }

    @Override
    public Integer call() {
        int[] status = {CommandLines.DONE};
        int done = CommandLines.perform(name, checkCommandLine(), err, () -> status[0] = checkAll());
        return done == CommandLines.DONE ? status[0] : done;
    }

    private String checkCommandLine() {
        if (blockFrames < 1 || blockFrames > RenderTool.MAX_BLOCK_FRAMES) {
            return "--block takes 1 to " + RenderTool.MAX_BLOCK_FRAMES + " frames";
        }
        if (jobs != null && jobs < 1) return "-j takes 1 or more";
        if (maxClipped != null && maxClipped < 0) return "--max-clipped takes 0 or more";
        if (maxTruePeak != null && maxTruePeak.isNaN()) return "--max-true-peak takes a number";
        String warmUpProblem = warmUp.problem(false);
        if (warmUpProblem != null) return warmUpProblem;
        return OutputFile.clash(outputs(), "report");
    }

    private List<String> outputs() {
        List<String> outputs = new ArrayList<>();
        for (String o : new String[] {csv, json, report}) {
            if (o != null) outputs.add(o);
        }
        return outputs;
    }

    private int checkAll() throws IOException, ChainOptions.StrictFailure {
        List<CheckConfig> chains = new ArrayList<>();
        for (String config : configs) chains.add(CheckConfig.read(name, config, common.device, common.strict, err));
        if (chains.isEmpty()) chains.add(CheckConfig.rawDefaults(common.device));
        List<CheckInputs.Entry> entries = CheckInputs.find(inputs);
        if (entries.isEmpty()) err.println(name + ": warning: no .wav file found in " + String.join(", ", inputs));
        List<Path> read = new ArrayList<>();
        for (CheckInputs.Entry e : entries) read.add(Path.of(e.path));
        for (String config : configs) read.add(Path.of(config));
        boolean toStandardOutput = outputs().contains(OutputFile.STANDARD_STREAM);
        PrintStream summary = toStandardOutput ? err : out;

        try (OutputFile csvFile = csv == null ? null : OutputFile.create(csv, read, common.overwrite);
                OutputFile jsonFile = json == null ? null : OutputFile.create(json, read, common.overwrite);
                OutputFile reportFile = report == null ? null : OutputFile.create(report, read, common.overwrite)) {
            if (csv != null) CommandLines.checkExtension(name, csv, ".csv", err);
            if (json != null) CommandLines.checkExtension(name, json, ".json", err);
            if (report != null) CommandLines.checkExtension(name, report, ".html", err);
            long start = System.nanoTime();
            int asked = jobs != null ? jobs : Runtime.getRuntime().availableProcessors();
            int workers = Math.max(1, Math.min(asked, entries.size() * chains.size()));
            CheckResults results = runAll(entries, chains, workers);
            double seconds = (System.nanoTime() - start) / 1e9;

            if (csvFile != null) csvFile.write(stream -> CheckReports.writeCsv(stream, results.all));
            if (jsonFile != null) jsonFile.write(stream -> CheckReports.writeJson(stream, results.all));
            if (reportFile != null) {
                reportFile.write(stream -> CheckReports.writeHtml(stream, results, blockFrames));
            }
            for (OutputFile f : new OutputFile[] {csvFile, jsonFile, reportFile}) {
                if (f != null) f.commit();
            }
            if (!common.quiet) printSummary(summary, results, workers, seconds);
            int status = report(results);
            CommandLines.checkPrinted(out);
            return status;
        }
    }

    /** The unreadable files and the files past a limit, on standard error; the exit status they give. */
    private int report(CheckResults results) {
        int unreadable = 0;
        int crossed = 0;
        for (FileCheck c : results.all) {
            if (c.error != null) {
                if (c.config == results.chains.get(0)) {
                    err.println(name + ": cannot read " + c.file + ": " + c.error);
                    unreadable++;
                }
            } else {
                if (c.endsEarly && c.config == results.chains.get(0)) {
                    err.println(name + ": warning: " + c.file + " ends before the length its header declares");
                }
                if (crossesLimit(c)) crossed++;
            }
        }
        if (crossed > 0) {
            err.println(name + ": " + crossed + (crossed == 1 ? " check crosses " : " checks cross ") + limits());
        }
        return unreadable > 0 ? CommandLines.FAILED : crossed > 0 ? LIMIT_CROSSED : CommandLines.DONE;
    }

    private String limits() {
        List<String> limits = new ArrayList<>();
        if (maxClipped != null) limits.add("--max-clipped " + maxClipped);
        if (maxTruePeak != null) limits.add("--max-true-peak " + maxTruePeak);
        return String.join(" or ", limits);
    }

    boolean crossesLimit(FileCheck c) {
        return (maxClipped != null && c.clippedInChain > maxClipped)
                || (maxTruePeak != null && c.truePeakDb > maxTruePeak);
    }

    /** Every file under every chain, on workers threads; the results in the files' order. */
    private CheckResults runAll(List<CheckInputs.Entry> entries, List<CheckConfig> chains, int workers)
            throws IOException {
        CheckResults results = new CheckResults(chains, TRACED_FILES);
        int total = entries.size() * chains.size();
        Progress progress = terminal && !common.quiet && total > 1 ? new Progress(err, total) : null;
        ExecutorService pool = Executors.newFixedThreadPool(workers, r -> {
            Thread t = new Thread(r, name + " worker");
            t.setDaemon(true);
            return t;
        });
        try {
            List<Future<FileCheck>> pending = new ArrayList<>();
            long[] finished = {0};
            for (CheckInputs.Entry entry : entries) {
                for (CheckConfig chain : chains) {
                    pending.add(pool.submit(() -> {
                        FileCheck c = entry.reason != null ? failed(entry, chain) : FileCheck.run(entry.path, chain,
                                blockFrames, warmUp);
                        results.offer(c);
                        if (progress != null) {
                            synchronized (progress) {
                                progress.update(++finished[0]);
                            }
                        }
                        return c;
                    }));
                }
            }
            for (Future<FileCheck> f : pending) results.all.add(f.get());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException("interrupted");
        } catch (ExecutionException e) {
            Throwable cause = e.getCause();
            if (cause instanceof OutOfMemoryError) throw (OutOfMemoryError) cause;
            throw new IOException(String.valueOf(cause.getMessage()), cause);
        } finally {
            pool.shutdownNow();
        }
        return results;
    }

    private static FileCheck failed(CheckInputs.Entry entry, CheckConfig chain) {
        FileCheck c = new FileCheck(entry.path, chain);
        c.error = entry.reason;
        return c;
    }

    private void printSummary(PrintStream s, CheckResults results, int workers, double seconds) {
        long files = results.all.stream().filter(c -> c.config == results.chains.get(0)).count();
        double audio = 0;
        for (FileCheck c : results.all) {
            if (c.error == null && c.rate > 0) audio += c.frames / (double) c.rate;
        }
        s.println(String.format(Locale.ROOT, "checked: %d %s under %d %s with %d %s in %.1f s (%.0fx real time)",
                files, files == 1 ? "file" : "files", results.chains.size(),
                results.chains.size() == 1 ? "chain" : "chains", workers, workers == 1 ? "worker" : "workers",
                seconds, seconds > 0 ? audio / seconds : 0));
        if (warmUp.requested()) {
            s.println("warm-up: the first " + warmUp.seconds + " s of each file (all of a shorter one) ran through the"
                    + " chain once before its pass; that output was discarded");
        }
        for (CheckConfig chain : results.chains) {
            s.println("chain:   " + chain.describe() + "; blocks of " + blockFrames);
            List<FileCheck> read = results.readUnder(chain);
            long clipping = read.stream().filter(c -> c.clippedInChain > 0).count();
            long over = read.stream().filter(c -> c.overFullScale > 0).count();
            double highest = read.stream().mapToDouble(c -> c.truePeakDb).max().orElse(Double.NEGATIVE_INFINITY);
            s.println("  " + read.size() + " read: clipped inside the chain in " + clipping + ", above full scale in "
                    + over + "; highest true peak " + LevelMeter.format(highest) + " dBTP");
            if (read.isEmpty()) continue;
            s.println(String.format(Locale.ROOT, "  %10s %10s %10s %8s %8s %7s  %s", "inside", "above", "dBTP",
                    "LUFS in", "out", "change", "worst files first"));
            read.sort(FileCheck::worseFirst);
            for (FileCheck c : read.subList(0, Math.min(WORST_SHOWN, read.size()))) {
                s.println(String.format(Locale.ROOT, "  %10d %10d %10s %8s %8s %7s  %s%s", c.clippedInChain,
                        c.overFullScale, LevelMeter.format(c.truePeakDb), loudness(c.lufsIn), loudness(c.lufsOut),
                        loudness(c.lufsChange()), c.file, crossesLimit(c) ? "  (over the limit)" : ""));
            }
            if (read.size() > WORST_SHOWN) s.println("  ... and " + (read.size() - WORST_SHOWN) + " more");
        }
    }

    private static String loudness(double lufs) {
        if (Double.isNaN(lufs)) return "-";
        if (Double.isInfinite(lufs)) return lufs > 0 ? "+inf" : "-inf";
        // Rounded first, so that a change of -0.03 shows as 0.0, not -0.0.
        return String.format(Locale.ROOT, "%.1f", Math.round(lufs * 10) / 10.0 + 0.0);
    }
}
