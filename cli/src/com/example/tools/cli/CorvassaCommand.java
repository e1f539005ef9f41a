package com.example.tools.cli;

import com.example.tools.library.Nearest;
import java.io.PrintStream;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * corvassa: the tools as subcommands of one command. {@code corvassa render
 * ...} runs exactly what {@code corvassa-render ...} runs (the same options,
 * exit statuses and files), its messages named "corvassa render". A new tool
 * is one row of {@link #COMMANDS}.
 */
public final class CorvassaCommand {
    static final String NAME = "corvassa";

    /** A tool's entry point: the name its messages carry, its arguments and the streams; returns the exit status. */
    @FunctionalInterface
    interface Tool {
        int run(String name, String[] args, PrintStream out, PrintStream err);
    }

    private static final class Subcommand {
        final String summary;
        final Tool tool;

        Subcommand(String summary, Tool tool) {
            this.summary = summary;
            this.tool = tool;
        }
    }

    private static final Map<String, Subcommand> COMMANDS = new LinkedHashMap<>();

    static {
        add("render", "Runs a WAV file (or the demo piece) through the chain, block by block, as an app does.",
                (name, args, out, err) -> RenderTool.run(name, args, out, err, Progress.standardErrorIsTerminal()));
        add("response", "Measures the chain's small-signal frequency response and draws it as PNG (and CSV).",
                ResponseTool::run);
        add("fit", "Fits the chain's values to a target curve and writes them as a config file.", FitTool::run);
        add("measure", "Writes a sine sweep to play on a device and analyses its recording into a response.",
                MeasureTool::run);
        add("check", "Runs folders of WAV files through one or more chains and reports peaks, clipping and loudness.",
                (name, args, out, err) -> CheckTool.run(name, args, out, err, Progress.standardErrorIsTerminal()));
    }

    private static void add(String command, String summary, Tool tool) {
        COMMANDS.put(command, new Subcommand(summary, tool));
    }

    private CorvassaCommand() {}

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the command; returns the exit status (see CommandLines). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        if (args.length == 0) return usage(err, "give a command: " + commandList());
        String first = args[0];
        if (first.equals("-h") || first.equals("--help")) {
            out.println(help());
            return CommandLines.DONE;
        }
        if (first.equals("-V") || first.equals("--version")) {
            out.println(NAME + " " + Version.NUMBER + " (Corvassa)");
            return CommandLines.DONE;
        }
        if (first.equals("help") && args.length == 2 && COMMANDS.containsKey(args[1])) {
            return COMMANDS.get(args[1]).tool.run(NAME + " " + args[1], new String[] {"--help"}, out, err);
        }
        if (first.startsWith("-")) {
            return usage(err, "options go after the command (" + NAME + " COMMAND [options]); the commands are "
                    + commandList());
        }
        Subcommand command = COMMANDS.get(first);
        if (command == null) {
            String nearest = Nearest.among(first, COMMANDS.keySet());
            return usage(err, "unknown command \"" + first + "\"" + (nearest == null ? "; the commands are "
                    + commandList() : " (did you mean " + nearest + "?)"));
        }
        return command.tool.run(NAME + " " + first, Arrays.copyOfRange(args, 1, args.length), out, err);
    }

    private static int usage(PrintStream err, String problem) {
        err.println(NAME + ": " + problem + " (--help for usage)");
        return CommandLines.USAGE;
    }

    private static String commandList() {
        String[] names = COMMANDS.keySet().toArray(new String[0]);
        if (names.length == 1) return names[0];
        return String.join(", ", Arrays.copyOf(names, names.length - 1)) + " or " + names[names.length - 1];
    }

    /** The command's help: its commands, and the options they share. */
    static String help() {
        StringBuilder text = new StringBuilder();
        text.append("Usage: ").append(NAME).append(" COMMAND [options] [files]\n");
        text.append(NAME).append(" help COMMAND, or ").append(NAME).append(" COMMAND --help, shows a command's options.\n");
        text.append("The Corvassa tools as one command; corvassa render is corvassa-render, and so on.\n\n");
        text.append("Commands:\n");
        for (Map.Entry<String, Subcommand> c : COMMANDS.entrySet()) {
            text.append(String.format("  %-10s  %s%n", c.getKey(), c.getValue().summary));
        }
        text.append("\nOptions that mean the same in every command: --device TEXT, --strict, -q/--quiet,"
                + " -y/--overwrite. A command that runs one chain also takes --config FILE, --params B,T,W,C,V,R,"
                + " --eq G1,...,G10 and --verbose; fit's --config is its base values.\n");
        text.append("\nExit status: 0 done, 1 a file could not be read or written, 2 the command line is not"
                + " understood, 3 --strict and a config line the library skips; each command's --help has the"
                + " full list.");
        return HelpText.wrap(text.toString(), HelpText.width(), 0, -1);
    }
}
