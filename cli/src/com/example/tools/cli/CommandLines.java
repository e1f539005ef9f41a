package com.example.tools.cli;

import com.example.tools.library.Chain;
import java.io.IOException;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;
import picocli.CommandLine;

/** Runs a tool's picocli command with the project's conventions for messages and exit statuses. */
final class CommandLines {
    static final int DONE = 0;
    static final int FAILED = 1;
    static final int USAGE = 2;
    static final int STRICT = 3;
    static final int UNREPORTED = 4;

    private static final Map<String, String> EXIT_STATUS = new LinkedHashMap<>();

    static {
        EXIT_STATUS.put("0", "the output was written");
        EXIT_STATUS.put("1", "a file or standard output could not be read or written; nothing was written and an"
                + " existing output is left as it was");
        EXIT_STATUS.put("2", "the command line is not understood");
        EXIT_STATUS.put("3", "--strict, and the config file has a line the library skips or reads only in part");
        EXIT_STATUS.put("4", "the output was written, but its summary could not be: standard output failed");
        EXIT_STATUS.put("130", "stopped by Ctrl-C; an existing output is left as it was and no temporary file"
                + " stays");
    }

    private CommandLines() {}

    /** Parses args into command and runs it, exitStatus in its help; every failure is one line on err. */
    private static int run(Object command, String name, String[] args, PrintStream out, PrintStream err,
            Map<String, String> exitStatus) {
        CommandLine line = new CommandLine(command);
        line.setCommandName(name);
        line.setResourceBundle(ChainOptions.helpFigures());
        Map<String, CommandLine.IHelpSectionRenderer> help = line.getHelpSectionMap();
        help.put(CommandLine.Model.UsageMessageSpec.SECTION_KEY_EXIT_CODE_LIST_HEADING,
                h -> h.createHeading("%nExit status:%n"));
        help.put(CommandLine.Model.UsageMessageSpec.SECTION_KEY_EXIT_CODE_LIST,
                h -> h.createTextTable(exitStatus).toString());
        HelpText.install(line);
        line.setOut(new PrintWriter(out, true));
        line.setErr(new PrintWriter(err, true));
        line.setParameterExceptionHandler((e, arguments) -> {
            err.println(name + ": " + lowerFirst(e.getMessage()) + " (--help for usage)");
            return USAGE;
        });
        line.setExecutionExceptionHandler((e, commandLine, parsed) -> {
            OutputFile.awaitShutdownIfStopping();
            // No stack trace for the user: the one line says what went wrong.
            String message = e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage();
            err.println(name + ": " + message);
            return FAILED;
        });
        try {
            return line.execute(args);
        } catch (OutOfMemoryError e) {
            err.println(name + ": out of memory (a larger heap: JAVA_TOOL_OPTIONS=-Xmx4g)");
            return FAILED;
        }
    }

    /**
     * A tool's command: the name its messages carry (its launcher's, or the
     * corvassa command's "corvassa render") and the streams it prints to.
     */
    abstract static class Tool {
        String name;
        PrintStream out;
        PrintStream err;

        /** Parses args into this tool and runs it under name; returns the exit status. */
        final int run(String name, String[] args, PrintStream out, PrintStream err, Map<String, String> exitStatus) {
            this.name = name;
            this.out = out;
            this.err = err;
            return CommandLines.run(this, name, args, out, err, exitStatus);
        }

        /** As run, for a tool that plays through the library's one processor: it is closed afterwards. */
        final int runAndClose(String name, String[] args, PrintStream out, PrintStream err,
                Map<String, String> exitStatus) {
            try {
                return run(name, args, out, err, exitStatus);
            } finally {
                Chain.close();
            }
        }
    }

    /** The exit statuses every tool has, in order, for a tool that adds its own. */
    static Map<String, String> exitStatus() {
        return new LinkedHashMap<>(EXIT_STATUS);
    }

    /** An input file the tool reads but does not understand: exit status 2, like a command line. */
    static final class BadInput extends Exception {
        private static final long serialVersionUID = 1L;

        BadInput(String message) {
            super(message);
        }
    }

    /** A tool's work once its command line is known to be sound. */
    interface Work {
        void run() throws IOException, ChainOptions.StrictFailure, BadInput;
    }

    /**
     * Runs work unless problem (a command-line fault found by the tool, or
     * null) stops it first; returns the exit status, with one line on err for
     * any failure.
     */
    static int perform(String name, String problem, PrintStream err, Work work) {
        if (problem != null) {
            err.println(name + ": " + problem + " (--help for usage)");
            return USAGE;
        }
        try {
            work.run();
            return DONE;
        } catch (ChainOptions.StrictFailure e) {
            return failed(name, err, e, STRICT);
        } catch (BadInput e) {
            return failed(name, err, e, USAGE);
        } catch (Unreported e) {
            return failed(name, err, e, UNREPORTED);
        } catch (IOException e) {
            return failed(name, err, e, FAILED);
        }
    }

    /** Prints the failure's line and returns status; after Ctrl-C it waits for the JVM's end instead (see OutputFile). */
    private static int failed(String name, PrintStream err, Exception e, int status) {
        OutputFile.awaitShutdownIfStopping();
        err.println(name + ": " + e.getMessage());
        return status;
    }

    /** Standard output failed after the output was committed: the summary printed there is lost. */
    static final class Unreported extends IOException {
        private static final long serialVersionUID = 1L;

        Unreported(String message) {
            super(message);
        }
    }

    /**
     * Throws Unreported when anything printed to out was lost (a full disk,
     * a closed pipe); a PrintStream keeps no reason, only that it failed.
     */
    static void checkPrinted(PrintStream out) throws Unreported {
        if (out.checkError()) throw new Unreported("the output is written, but standard output failed");
    }

    private static String lowerFirst(String text) {
        if (text == null || text.isEmpty()) return "the command line is not understood";
        return text.substring(0, 1).toLowerCase(Locale.ROOT) + text.substring(1);
    }

    /** A warning when a file name does not end in the extension its contents get. */
    static void checkExtension(String tool, String name, String extension, PrintStream err) {
        if (name.equals(OutputFile.STANDARD_STREAM)) return;
        if (!name.toLowerCase(Locale.ROOT).endsWith(extension)) {
            err.println(tool + ": warning: " + name + " does not end in " + extension + "; it is written as "
                    + extension.substring(1).toUpperCase(Locale.ROOT) + " all the same");
        }
    }
}
