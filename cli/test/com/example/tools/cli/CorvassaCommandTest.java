package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.audio.WavWriter;
import com.example.tools.fit.FitQualityTest;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import picocli.CommandLine.Option;

/** The corvassa command: each subcommand is its tool, under the command's name, with the options they share. */
class CorvassaCommandTest {
    @TempDir Path dir;

    private static CommandLineTest.Run corvassa(String... args) throws Exception {
        return CommandLineTest.run(CorvassaCommand.NAME, List.of(args), null);
    }

    /**
     * corvassa COMMAND writes what the tool's own launcher writes, bit for
     * bit, and prints the same messages under the command's name.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "render|corvassa-render|--config $/a.conf --warm-up 0.01 --block 100 $/in.wav $/OUT.wav|.wav",
        "response|corvassa-response|--config $/a.conf --compare $/b.conf --csv $/OUT.csv $/OUT.png|.csv",
        "fit|corvassa-fit|--target $/target.csv --config $/a.conf -o $/OUT.conf|.conf",
        "check|corvassa-check|--config $/a.conf --warm-up 0.01 -q --csv $/OUT.csv $/in.wav|.csv"})
    void eachSubcommandIsItsTool(String command, String launcher, String args, String extension) throws Exception {
        Files.writeString(dir.resolve("a.conf"), "bass_boost 0.5\neq3 0.3\nvolume 1\n");
        Files.writeString(dir.resolve("b.conf"), "treble_boost 0.4\n");
        Files.writeString(dir.resolve("target.csv"), FitQualityTest.table("", ",", FitQualityTest::correction, 20, 20000, 40));
        float[] samples = new float[2 * 4800];
        for (int k = 0; k < samples.length; k++) samples[k] = (float) (0.3 * Math.sin(k * 0.01));
        WavWriter.write(dir.resolve("in.wav"), samples, 2, 48000, WavWriter.Format.FLOAT32);
        List<byte[]> written = new ArrayList<>();
        List<String> messages = new ArrayList<>();
        for (String tool : List.of(CorvassaCommand.NAME, launcher)) {
            List<String> argv = new ArrayList<>();
            if (tool.equals(CorvassaCommand.NAME)) argv.add(command);
            argv.addAll(List.of(args.replace("OUT", tool).replace("$", dir.toString()).split(" ")));
            CommandLineTest.Run run = CommandLineTest.run(tool, argv, null);
            assertEquals(0, run.status, run.err);
            written.add(Files.readAllBytes(dir.resolve(tool + extension)));
            messages.add(String.join("\n", run.errLines()).replace(tool.equals(launcher) ? launcher : "corvassa " + command,
                    "TOOL").replace(tool + ".", "OUT."));
        }
        assertArrayEquals(written.get(1), written.get(0));
        assertEquals(messages.get(1), messages.get(0));
        assertTrue(messages.get(0).startsWith("TOOL: warning: " + dir + "/a.conf line 3: unknown key \"volume\""),
                messages.get(0));

        CommandLineTest.Run refused = corvassa(command, "--strict", "--bogus");
        assertEquals(2, refused.status);
        assertTrue(refused.err.startsWith("corvassa " + command + ": ") && refused.err.endsWith(" (--help for usage)\n"),
                refused.err);
        String help = corvassa(command, "--help").outText();
        assertTrue(help.startsWith("Usage: corvassa " + command + " ["), help);
    }

    /** corvassa measure is corvassa-measure, subcommands and messages under its name included. */
    @Test
    void measureIsItsTool() throws Exception {
        for (String tool : List.of(CorvassaCommand.NAME, "corvassa-measure")) {
            List<String> argv = new ArrayList<>();
            if (tool.equals(CorvassaCommand.NAME)) argv.add("measure");
            argv.addAll(List.of("sweep", "-q", "--seconds", "1", dir.resolve(tool + ".wav").toString()));
            CommandLineTest.Run run = CommandLineTest.run(tool, argv, null);
            assertEquals(0, run.status, run.err);
        }
        assertArrayEquals(Files.readAllBytes(dir.resolve("corvassa-measure.wav")),
                Files.readAllBytes(dir.resolve("corvassa.wav")));
        CommandLineTest.Run refused = corvassa("measure", "sweep", "--to", "30000", dir.resolve("x.wav").toString());
        assertEquals(2, refused.status);
        assertTrue(refused.err.startsWith("corvassa measure: "), refused.err);
        String existing = dir.resolve("corvassa.wav").toString();
        assertEquals(1, corvassa("measure", "sweep", "-q", "--seconds", "2", existing).status);
        assertArrayEquals(Files.readAllBytes(dir.resolve("corvassa-measure.wav")), Files.readAllBytes(Path.of(existing)));
        assertEquals(0, corvassa("measure", "sweep", "-q", "-y", "--seconds", "2", existing).status);
    }

    /** The options every tool takes have one description, and render and response share the chain's. */
    @Test
    void sharedOptionsMeanTheSameInEveryCommand() throws Exception {
        List<String> shared = new ArrayList<>();
        for (String field : List.of("device", "strict", "quiet", "overwrite")) {
            shared.add(CommonOptions.class.getDeclaredField(field).getAnnotation(Option.class).description()[0]);
        }
        String config = ChainOptions.class.getDeclaredMethod("config", String.class).getAnnotation(Option.class)
                .description()[0];
        for (String command : List.of("render", "response", "fit", "check")) {
            String help = words(corvassa(command, "--help").outText());
            for (String description : shared) assertTrue(help.contains(words(description)), command + ": " + description);
            if (!command.equals("check")) {
                assertEquals(!command.equals("fit"), help.contains(words(config)), command + ": --config");
            }
        }
    }

    @Test
    void theCommandItself() throws Exception {
        CommandLineTest.Run help = corvassa("--help");
        assertEquals(0, help.status, help.err);
        for (String command : List.of("render", "response", "fit", "measure", "check")) {
            assertTrue(help.outText().contains("\n  " + command + " "), help.outText());
        }
        assertTrue(corvassa("--version").outText().matches("corvassa \\d+\\.\\d+\\.\\d+ \\(Corvassa\\)\n"));
        assertEquals(corvassa("render", "--help").outText(), corvassa("help", "render").outText());
        String[][] refusals = {
            {"", "corvassa: give a command: render, response, fit, measure or check (--help for usage)"},
            {"rendr in.wav out.wav", "corvassa: unknown command \"rendr\" (did you mean render?) (--help for usage)"},
            {"RESPONSE", "corvassa: unknown command \"RESPONSE\" (did you mean response?) (--help for usage)"},
            {"play", "corvassa: unknown command \"play\"; the commands are render, response, fit, measure or check (--help for usage)"},
            {"-q render", "corvassa: options go after the command (corvassa COMMAND [options]); the commands are"
                    + " render, response, fit, measure or check (--help for usage)"},
        };
        for (String[] refusal : refusals) {
            CommandLineTest.Run run = corvassa(refusal[0].isEmpty() ? new String[0] : refusal[0].split(" "));
            assertEquals(2, run.status, refusal[0]);
            assertEquals(refusal[1] + "\n", run.err, refusal[0]);
        }
    }

    private static String words(String text) {
        return text.replaceAll("\\s+", "");
    }
}
