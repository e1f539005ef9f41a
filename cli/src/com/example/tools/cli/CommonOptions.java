package com.example.tools.cli;

import picocli.CommandLine.Option;

/**
 * The options every tool takes, with one meaning in all of them: the device
 * text, how strictly a config file is read, how much is printed, and
 * whether an existing output may be replaced.
 */
final class CommonOptions {
    /** -y's description, also for a tool that takes none of the other options. */
    static final String OVERWRITE_HELP = "Replace an output file that exists. Without it an existing output is"
            + " refused (exit status 1) and nothing is written.";

    @Option(names = "--device", order = 2, paramLabel = "TEXT",
            description = "Device text given to initAudioProcessor. Text containing \"Pad\" (case-sensitive)"
                    + " applies every effect's tablet factor when it maps its value. Default: \"\" (a phone).")
    String device = "";

    @Option(names = "--strict", order = 31,
            description = "Fail (exit status 3) when a config file the tool reads has a line the library skips"
                    + " (a misspelt key, a value that is not a number) or reads only in part (eq6 1,5 reads as 1).")
    boolean strict;

    @Option(names = {"-q", "--quiet"}, order = 32, description = "Print nothing but warnings and errors.")
    boolean quiet;

    @Option(names = {"-y", "--overwrite"}, order = 33, description = OVERWRITE_HELP)
    boolean overwrite;
}
