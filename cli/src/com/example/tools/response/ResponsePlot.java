package com.example.tools.response;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

/** Draws magnitude curves on a log frequency axis and writes them as PNG. */
public final class ResponsePlot {
    /** One curve: its legend name, colour, line and a dB value per frequency. */
    public static final class Curve {
        public final String name;
        final Color color;
        final BasicStroke stroke;
        public final double[] db;

        public Curve(String name, Color color, float width, boolean dashed, double[] db) {
            this.name = name;
            this.color = color;
            float[] dash = dashed ? new float[] {6 * width, 4 * width} : null;
            this.stroke = new BasicStroke(width, BasicStroke.CAP_BUTT, BasicStroke.JOIN_ROUND, 10, dash, 0);
            this.db = db;
        }
    }

    private static final int LEFT = 70;
    private static final int RIGHT = 30;
    private static final int MARGIN = 12;        // around the texts above the plot
    private static final int SAMPLE_LENGTH = 24; // a legend entry's piece of line
    private static final double LOW_HZ = 20;

    private final int width;
    private final int height;
    private final double highHz;
    private double topDb;
    private double bottomDb;
    private final Font text;
    private final int bottom;  // tick labels and the axis name below the plot area
    private int top;  // the plot area's upper edge, below title, subtitle and legend

    public ResponsePlot(int width, int height, double highHz) {
        this.width = width;
        this.height = height;
        this.highHz = highHz;
        // Small images get smaller text, so the plot area keeps most of the height.
        this.text = new Font(Font.SANS_SERIF, Font.PLAIN, width < 800 ? 11 : 13);
        this.bottom = 4 * text.getSize() + 3;
    }

    public void write(Path file, String title, String subtitle, double[] frequencies, List<Curve> curves)
            throws IOException {
        try (OutputStream out = Files.newOutputStream(file)) {
            write(out, title, subtitle, frequencies, curves);
        }
    }

    /**
     * Draws the plot into a PNG stream. Title, subtitle and legend sit above
     * the plot area, so no curve is ever hidden behind them; the subtitle and
     * the legend wrap onto more lines as the image gets narrower.
     */
    public void write(OutputStream out, String title, String subtitle, double[] frequencies, List<Curve> curves)
            throws IOException {
        chooseDbRange(curves);
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, width, height);
        int y = drawTitle(g, title, subtitle);
        top = drawLegend(g, curves, y) + 8;
        drawGrid(g);
        g.setClip(plotArea());
        for (Curve curve : curves) drawCurve(g, frequencies, curve);
        g.setClip(null);
        g.setColor(Color.DARK_GRAY);
        g.drawRect(LEFT, top, plotWidth(), plotHeight());
        g.dispose();
        if (!ImageIO.write(image, "png", out)) throw new IOException("no PNG writer");
        out.flush();
    }

    /** Whole multiples of 6 dB around the curves, at least -12 .. +12 dB. */
    private void chooseDbRange(List<Curve> curves) {
        double min = -9, max = 9;
        for (Curve curve : curves) {
            for (double v : curve.db) {
                if (Double.isFinite(v)) {
                    min = Math.min(min, v);
                    max = Math.max(max, v);
                }
            }
        }
        bottomDb = Math.floor((min - 3) / 6) * 6;
        topDb = Math.ceil((max + 3) / 6) * 6;
    }

    /** Where the curves are drawn (known once the plot is written). */
    public Rectangle plotArea() {
        return new Rectangle(LEFT, top, plotWidth() + 1, plotHeight() + 1);
    }

    private int plotWidth() {
        return width - LEFT - RIGHT;
    }

    private int plotHeight() {
        return height - top - bottom;
    }

    private double x(double hz) {
        return LEFT + plotWidth() * Math.log(hz / LOW_HZ) / Math.log(highHz / LOW_HZ);
    }

    private double y(double db) {
        return top + plotHeight() * (topDb - db) / (topDb - bottomDb);
    }

    private void drawGrid(Graphics2D g) {
        g.setFont(text);
        FontMetrics fm = g.getFontMetrics();
        Color minor = new Color(232, 232, 232);
        Color major = new Color(190, 190, 190);
        for (double decade = 10; decade <= highHz; decade *= 10) {
            for (int m = 1; m <= 9; m++) {
                double hz = decade * m;
                if (hz < LOW_HZ || hz > highHz) continue;
                int px = (int) Math.round(x(hz));
                g.setColor(m == 1 ? major : minor);
                g.drawLine(px, top, px, top + plotHeight());
                if (m == 1 || m == 2 || m == 5) {
                    String label = hz >= 1000 ? (int) (hz / 1000) + "k" : String.valueOf((int) hz);
                    g.setColor(m == 1 ? Color.BLACK : Color.GRAY);
                    g.drawString(label, px - fm.stringWidth(label) / 2, top + plotHeight() + fm.getAscent() + 6);
                }
            }
        }
        double step = topDb - bottomDb > 48 ? 12 : 6;
        for (double db = bottomDb; db <= topDb; db += step) {
            int py = (int) Math.round(y(db));
            g.setColor(db == 0 ? Color.GRAY : major);
            g.drawLine(LEFT, py, LEFT + plotWidth(), py);
            String label = (db > 0 ? "+" : "") + (int) db;
            g.setColor(Color.BLACK);
            g.drawString(label, LEFT - 8 - fm.stringWidth(label), py + fm.getAscent() / 2 - 1);
        }
        g.setColor(Color.BLACK);
        String xName = "frequency (Hz)";
        g.drawString(xName, LEFT + plotWidth() / 2 - fm.stringWidth(xName) / 2, height - 12);
        Graphics2D rotated = (Graphics2D) g.create();
        rotated.rotate(-Math.PI / 2);
        String yName = "gain (dB)";
        rotated.drawString(yName, -(top + plotHeight() / 2) - fm.stringWidth(yName) / 2, 20);
        rotated.dispose();
    }

    private void drawCurve(Graphics2D g, double[] frequencies, Curve curve) {
        Path2D.Double path = new Path2D.Double();
        boolean started = false;
        for (int i = 0; i < frequencies.length; i++) {
            if (!Double.isFinite(curve.db[i])) {
                started = false;
                continue;
            }
            double px = x(frequencies[i]);
            double py = y(curve.db[i]);
            if (started) {
                path.lineTo(px, py);
            } else {
                path.moveTo(px, py);
                started = true;
            }
        }
        g.setColor(curve.color);
        g.setStroke(curve.stroke);
        g.draw(path);
        g.setStroke(new BasicStroke(1));
    }

    /** The title in bold, as large as fits (18 points at most), and the subtitle wrapped; returns the y below them. */
    private int drawTitle(Graphics2D g, String title, String subtitle) {
        int available = width - 2 * MARGIN;
        int points = 18;
        Font bold;
        do {
            bold = new Font(Font.SANS_SERIF, Font.BOLD, points--);
        } while (points >= 8 && g.getFontMetrics(bold).stringWidth(title) > available);
        g.setColor(Color.BLACK);
        g.setFont(bold);
        FontMetrics fm = g.getFontMetrics();
        int y = MARGIN + fm.getAscent();
        g.drawString(title, MARGIN, y);
        y += fm.getDescent() + 4;
        g.setFont(text);
        g.setColor(Color.DARK_GRAY);
        fm = g.getFontMetrics();
        for (String line : wrap(subtitle, fm, available)) {
            y += fm.getAscent();
            g.drawString(line, MARGIN, y);
            y += fm.getDescent();
        }
        return y + 6;
    }

    /** Lines of text no wider than available, broken at spaces, and after commas in a word too long for a line. */
    private static List<String> wrap(String text, FontMetrics fm, int available) {
        List<String> pieces = new ArrayList<>();   // each with the space that went before it, if any
        for (String word : text.split(" ", -1)) {
            String[] parts = fm.stringWidth(word) <= available ? new String[] {word} : word.split("(?<=,)");
            for (int i = 0; i < parts.length; i++) pieces.add((i == 0 && !pieces.isEmpty() ? " " : "") + parts[i]);
        }
        List<String> lines = new ArrayList<>();
        String line = "";
        for (String piece : pieces) {
            if (!line.isEmpty() && fm.stringWidth(line + piece) > available) {
                lines.add(line);
                line = piece.strip();
            } else {
                line += piece;
            }
        }
        if (!line.isBlank()) lines.add(line);
        return lines;
    }

    /** One row of entries (more when they do not fit) above the plot area; returns the y below them. */
    private int drawLegend(Graphics2D g, List<Curve> curves, int y) {
        g.setFont(text);
        FontMetrics fm = g.getFontMetrics();
        int x = MARGIN;
        int rowHeight = fm.getHeight() + 2;
        int baseline = y + fm.getAscent();
        for (Curve curve : curves) {
            int entry = SAMPLE_LENGTH + 6 + fm.stringWidth(curve.name);
            if (x > MARGIN && x + entry > width - MARGIN) {
                x = MARGIN;
                baseline += rowHeight;
            }
            int mid = baseline - fm.getAscent() / 2 + 1;
            g.setColor(curve.color);
            g.setStroke(curve.stroke);
            g.drawLine(x, mid, x + SAMPLE_LENGTH, mid);
            g.setStroke(new BasicStroke(1));
            g.setColor(Color.BLACK);
            g.drawString(curve.name, x + SAMPLE_LENGTH + 6, baseline);
            x += entry + 14;
        }
        return baseline + fm.getDescent();
    }
}
