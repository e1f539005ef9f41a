package com.example.tools.cli;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import picocli.CommandLine.Model.UsageMessageSpec;
import picocli.CommandLine;

/**
 * Lays out a tool's --help so that lines break only at spaces. picocli
 * breaks where Java's line rules allow, which is also after a dot or a
 * slash ("OUT." / "conf", "+12." / "04 dB"); so each section is rendered on
 * one unbroken line per row, then wrapped here at the terminal's width (or
 * COLUMNS), continuation lines indented as picocli indents them.
 */
final class HelpText {
    /** Wide enough that picocli never wraps a row. */
    private static final int UNWRAPPED = 100000;
    private static final int MIN_WIDTH = 55;
    private static final int DEFAULT_WIDTH = 80;

    private HelpText() {}

    /** Makes every help section of line wrap at spaces only. */
    static void install(CommandLine line) {
        UsageMessageSpec usage = line.getCommandSpec().usageMessage();
        usage.autoWidth(false).width(UNWRAPPED);
        line.setColorScheme(CommandLine.Help.defaultColorScheme(CommandLine.Help.Ansi.OFF));
        Map<String, CommandLine.IHelpSectionRenderer> sections = line.getHelpSectionMap();
        for (Map.Entry<String, CommandLine.IHelpSectionRenderer> section : sections.entrySet()) {
            // The footer's examples are commands: a broken line would mislead whoever copies it.
            if (section.getKey().equals(UsageMessageSpec.SECTION_KEY_FOOTER)) continue;
            CommandLine.IHelpSectionRenderer rendered = section.getValue();
            // The synopsis follows its heading ("Usage: ") on the same line, and continues after the name.
            boolean synopsis = section.getKey().equals(UsageMessageSpec.SECTION_KEY_SYNOPSIS);
            int heading = synopsis ? String.format(usage.synopsisHeading()).length() : 0;
            section.setValue(help -> wrap(rendered.render(help), width(), heading,
                    synopsis ? heading + help.commandSpec().name().length() + 1 : -1));
        }
    }

    /** The terminal's width: COLUMNS when it is set, else what picocli finds, at least 55. */
    static int width() {
        String columns = System.getenv("COLUMNS");
        if (columns != null && columns.matches("[0-9]{1,4}")) return Math.max(MIN_WIDTH, Integer.parseInt(columns));
        int found = new UsageMessageSpec().autoWidth(true).width();
        return found > 0 ? Math.max(MIN_WIDTH, found) : DEFAULT_WIDTH;
    }

    /**
     * Each line of text wrapped at spaces to width, the first line starting
     * at column start (after a heading printed before it). A continuation
     * line starts at hang, or when hang is -1 where the row's text column
     * starts (after the first gap of two spaces, as in an option's row, or at
     * the line's indent), two further in for an indented row. A word longer
     * than a line stays whole.
     */
    static String wrap(String text, int width, int start, int hang) {
        StringBuilder out = new StringBuilder();
        String[] lines = text.split("\n", -1);
        for (int n = 0; n < lines.length; n++) {
            if (n > 0) out.append('\n');
            int first = n == 0 ? start : 0;
            if (first + lines[n].length() <= width) {
                out.append(lines[n]);
                continue;
            }
            String line = " ".repeat(first) + lines[n].replaceAll("\\s+$", "");
            List<String> parts = breakAtSpaces(line, width, hang >= 0 ? hang : continuationIndent(line));
            parts.set(0, parts.get(0).substring(first));
            out.append(String.join("\n", parts));
        }
        return out.toString();
    }

    private static int continuationIndent(String line) {
        int indent = 0;
        while (indent < line.length() && line.charAt(indent) == ' ') indent++;
        int gap = line.indexOf("  ", indent);
        if (gap >= 0) {
            int column = gap;
            while (column < line.length() && line.charAt(column) == ' ') column++;
            return column + 2;
        }
        return indent == 0 ? 0 : indent + 2;
    }

    private static List<String> breakAtSpaces(String line, int width, int hang) {
        List<String> parts = new ArrayList<>();
        String rest = line;
        String lead = "";
        while (lead.length() + rest.length() > width) {
            // Breaks only after the row's own leading columns, at the last space that fits.
            int from = lead.isEmpty() ? Math.min(hang, rest.length()) : 0;
            int at = rest.lastIndexOf(' ', width - lead.length());
            if (at < from) at = rest.indexOf(' ', Math.max(from, width - lead.length()));
            if (at < from) break;
            int end = at;
            while (end > 0 && rest.charAt(end - 1) == ' ') end--;
            if (end == 0) break;
            parts.add(lead + rest.substring(0, end));
            int next = at;
            while (next < rest.length() && rest.charAt(next) == ' ') next++;
            rest = rest.substring(next);
            lead = " ".repeat(hang);
        }
        parts.add(lead + rest);
        return parts;
    }
}
