package com.example.tools;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.util.List;
import javax.imageio.ImageIO;

/** Draws magnitude curves on a log frequency axis and writes them as PNG. */
final class ResponsePlot {
    /** One curve: its legend name, colour, line and a dB value per frequency. */
    static final class Curve {
        final String name;
        final Color color;
        final BasicStroke stroke;
        final double[] db;

        Curve(String name, Color color, float width, boolean dashed, double[] db) {
            this.name = name;
            this.color = color;
            float[] dash = dashed ? new float[] {6 * width, 4 * width} : null;
            this.stroke = new BasicStroke(width, BasicStroke.CAP_BUTT, BasicStroke.JOIN_ROUND, 10, dash, 0);
            this.db = db;
        }
    }

    private static final int LEFT = 70;
    private static final int RIGHT = 30;
    private static final int TOP = 70;
    private static final int BOTTOM = 55;
    private static final double LOW_HZ = 20;

    private final int width;
    private final int height;
    private final double highHz;
    private double topDb;
    private double bottomDb;

    ResponsePlot(int width, int height, double highHz) {
        this.width = width;
        this.height = height;
        this.highHz = highHz;
    }

    void write(Path file, String title, String subtitle, double[] frequencies, List<Curve> curves)
            throws IOException {
        chooseDbRange(curves);
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, width, height);
        drawGrid(g);
        g.setClip(LEFT, TOP, plotWidth() + 1, plotHeight() + 1);
        for (Curve curve : curves) drawCurve(g, frequencies, curve);
        g.setClip(null);
        g.setColor(Color.DARK_GRAY);
        g.drawRect(LEFT, TOP, plotWidth(), plotHeight());
        drawTitle(g, title, subtitle);
        drawLegend(g, curves);
        g.dispose();
        if (!ImageIO.write(image, "png", file.toFile())) throw new IOException("no PNG writer");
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

    private int plotWidth() {
        return width - LEFT - RIGHT;
    }

    private int plotHeight() {
        return height - TOP - BOTTOM;
    }

    private double x(double hz) {
        return LEFT + plotWidth() * Math.log(hz / LOW_HZ) / Math.log(highHz / LOW_HZ);
    }

    private double y(double db) {
        return TOP + plotHeight() * (topDb - db) / (topDb - bottomDb);
    }

    private void drawGrid(Graphics2D g) {
        Font small = new Font(Font.SANS_SERIF, Font.PLAIN, 13);
        g.setFont(small);
        FontMetrics fm = g.getFontMetrics();
        Color minor = new Color(232, 232, 232);
        Color major = new Color(190, 190, 190);
        for (double decade = 10; decade <= highHz; decade *= 10) {
            for (int m = 1; m <= 9; m++) {
                double hz = decade * m;
                if (hz < LOW_HZ || hz > highHz) continue;
                int px = (int) Math.round(x(hz));
                g.setColor(m == 1 ? major : minor);
                g.drawLine(px, TOP, px, TOP + plotHeight());
                if (m == 1 || m == 2 || m == 5) {
                    String label = hz >= 1000 ? (int) (hz / 1000) + "k" : String.valueOf((int) hz);
                    g.setColor(m == 1 ? Color.BLACK : Color.GRAY);
                    g.drawString(label, px - fm.stringWidth(label) / 2, TOP + plotHeight() + fm.getAscent() + 6);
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
        rotated.drawString(yName, -(TOP + plotHeight() / 2) - fm.stringWidth(yName) / 2, 20);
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

    private void drawTitle(Graphics2D g, String title, String subtitle) {
        g.setColor(Color.BLACK);
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 18));
        g.drawString(title, LEFT, 28);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 13));
        g.setColor(Color.DARK_GRAY);
        g.drawString(subtitle, LEFT, 50);
    }

    /** A box in the plot's upper left corner, one line per curve. */
    private void drawLegend(Graphics2D g, List<Curve> curves) {
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 13));
        FontMetrics fm = g.getFontMetrics();
        int line = fm.getHeight() + 2;
        int textWidth = 0;
        for (Curve curve : curves) textWidth = Math.max(textWidth, fm.stringWidth(curve.name));
        int boxX = LEFT + 12;
        int boxY = TOP + 12;
        int boxWidth = 44 + textWidth + 12;
        int boxHeight = line * curves.size() + 10;
        g.setColor(new Color(255, 255, 255, 225));
        g.fillRect(boxX, boxY, boxWidth, boxHeight);
        g.setColor(Color.GRAY);
        g.drawRect(boxX, boxY, boxWidth, boxHeight);
        for (int i = 0; i < curves.size(); i++) {
            Curve curve = curves.get(i);
            int baseline = boxY + 5 + line * i + fm.getAscent();
            int mid = baseline - fm.getAscent() / 2 + 1;
            g.setColor(curve.color);
            g.setStroke(curve.stroke);
            g.drawLine(boxX + 8, mid, boxX + 36, mid);
            g.setStroke(new BasicStroke(1));
            g.setColor(Color.BLACK);
            g.drawString(curve.name, boxX + 44, baseline);
        }
    }
}
