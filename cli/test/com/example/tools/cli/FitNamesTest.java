package com.example.tools.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.example.tools.fit.FitQualityTest;
import com.example.tools.library.ConfigFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * corvassa-fit with odd file names, through its launcher from a shell (a
 * name's bytes that are not UTF-8 cannot be given from Java): messages stay
 * one line with the name escaped, inputs are opened by their bytes, such
 * outputs are refused.
 */
class FitNamesTest {
    @TempDir Path dir;

    /** Runs a shell script in dir ($FIT is the launcher); returns the status and standard error. */
    private Object[] shell(String script) throws Exception {
        Files.writeString(dir.resolve("t.txt"), FitQualityTest.table("", " ", FitQualityTest::correction, 20, 20000, 60));
        Files.writeString(dir.resolve("broken.txt"), "20 1\n30 2\n40 x\n");
        ProcessBuilder b = new ProcessBuilder("sh", "-c", script).directory(dir.toFile());
        b.environment().put("FIT", Path.of(System.getProperty("corvassa.bin"), FitTool.NAME).toString());
        b.environment().put("LC_ALL", "C.UTF-8");
        b.redirectOutput(dir.resolve("out.txt").toFile());
        Process p = b.start();
        byte[] err = p.getErrorStream().readAllBytes();
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        return new Object[] {p.exitValue(), new String(err, StandardCharsets.UTF_8),
            Files.readString(dir.resolve("out.txt"))};
    }

    /** Script, exit status, standard error (the whole of it). */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "cp broken.txt \"$(printf 'ta\\377rget.txt')\"; $FIT --target \"$(printf 'ta\\377rget.txt')\" -o f.conf"
            + "|2|corvassa-fit: ta\\xffrget.txt line 3: \"x\" is not a number",
        "cp broken.txt \"$(printf 'two\\nlines.txt')\"; $FIT --target \"$(printf 'two\\nlines.txt')\" -o f.conf"
            + "|2|corvassa-fit: two\\nlines.txt line 3: \"x\" is not a number",
        "$FIT --target \"$(printf 'no\\nsuch\\377.txt')\" -o f.conf|1|corvassa-fit: cannot read no\\nsuch\\xff.txt: no"
            + " such file",
        "$FIT --target t.txt -o \"$(printf 'x\\377.conf')\"|1|corvassa-fit: cannot write x\\xff.conf: the name is not"
            + " valid in this system's encoding (UTF-8); give another name",
        "$FIT --target t.txt -o f.conf --csv \"$(printf 'c\\tsv\\033.csv')\" && ls|0|",
    })
    void namesAreEscapedInMessages(String script, int status, String err) throws Exception {
        Object[] r = shell(script);
        assertEquals(status, r[0], (String) r[1]);
        assertEquals(err == null ? "" : err + "\n", r[1]);
    }

    /** An input whose name is not UTF-8 is read by its bytes; the line names it escaped. */
    @Test
    void anInputWhoseNameIsNotUtf8IsRead() throws Exception {
        Object[] r = shell("cp t.txt \"$(printf 'ta\\377rget.txt')\"; exec $FIT --target \"$(printf 'ta\\377rget.txt')\""
                + " -o fitted.conf --csv \"$(printf 'new\\nline.csv')\"");
        assertEquals(0, r[0], (String) r[1]);
        assertTrue(((String) r[2]).matches("fit: rms [^\n]*\nwrote fitted.conf\nwrote new\\\\nline.csv\n"), (String) r[2]);
        assertEquals(16, ConfigFile.read(dir.resolve("fitted.conf")).stored().size());
        assertTrue(Files.exists(dir.resolve("new\nline.csv")));
    }

    /** The same in the --option=VALUE form. */
    @Test
    void anOptionsValueWhoseNameIsNotUtf8IsRead() throws Exception {
        Object[] r = shell("cp t.txt \"$(printf 'ta\\377rget.txt')\"; exec $FIT \"--target=$(printf 'ta\\377rget.txt')\""
                + " -o fitted.conf");
        assertEquals(0, r[0], (String) r[1]);
        assertTrue(((String) r[2]).startsWith("fit: rms "), (String) r[2]);
    }
}
