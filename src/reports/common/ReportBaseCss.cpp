// The base style sheet of the helmet and scoliosis reports: A4 pages without
// printer margins of their own, 10px Arial, the dark section bars, patient
// box, result summary, metric cards, clinical tables, picture and chart grids,
// reading guide, footer and the clinic logo stamp of every printed page.
#include "reports/common/ReportBranding.h"

namespace cranialreport {

namespace {

// Plain style rules without a style tag, so a report has to place them inside one. Class names are
// the contract with the HTML builders: reportHeaderHtml writes "hdr" and its parts,
// clinicStampHtml writes "clinic-logo-stamp", and a rename on one side alone leaves that markup
// unstyled. The exact colour adjustment in the body rule keeps dark bars in print; without it a
// printer may drop backgrounds and leave white text on white paper. Bars inside a padded page take
// side margins of -6mm to cancel its 6mm padding and reach both edges, so the two values must
// change together.
const char* const kReportBaseCss = R"CSS(
@page { size: A4 portrait; margin: 0; }
* { box-sizing: border-box; margin: 0; padding: 0; }
html, body { background: #fff; }
body {
  font-family: Arial, Helvetica, sans-serif; font-size: 10px; color: #334155; background: #fff;
  -webkit-print-color-adjust: exact; print-color-adjust: exact;
}
img { display: block; }
table { border-collapse: collapse; width: 100%; }

/* page header */
.hdr { display: flex; align-items: center; gap: 4mm; padding: 4mm 6mm 3mm; border-bottom: 0.6mm solid #1e293b; }
.hdr-logo { display: flex; flex-direction: column; align-items: center; width: 18mm; flex: 0 0 auto; }
.hdr-logo img { width: 14mm; height: 14mm; object-fit: contain; }
.hdr-logo-word { font-size: 7.5px; font-weight: 800; color: #282e69; text-transform: uppercase; letter-spacing: 0.6px; margin-top: 0.8mm; }
.hdr-mid { flex: 1 1 auto; min-width: 0; }
.hdr-title { font-size: 16px; font-weight: 900; color: #0f172a; line-height: 1.15; }
.hdr-sub { font-size: 8px; color: #64748b; margin-top: 0.8mm; }
.hdr-badge { background: #1e293b; color: #fff; min-width: 26mm; padding: 2mm 3mm; text-align: center; border-radius: 1mm; }
.hdr-badge-lbl { display: block; font-size: 6.5px; text-transform: uppercase; letter-spacing: 0.5px; color: #cbd5e1; }
.hdr-badge-val { display: block; font-size: 11px; font-weight: 800; color: #fff; margin-top: 0.5mm; }

/* section bars and bodies */
.sbar, .views-page-title, .guide-title {
  background: #1e293b; color: #fff; font-size: 9px; font-weight: 700; text-transform: uppercase;
  letter-spacing: 0.6px; padding: 2mm 6mm; margin: 2mm 0;
}
.views-page-title, .guide-title, .page .sbar { margin: 0 -6mm 2.5mm; }
.sec { padding: 0 6mm 2mm; }
.page .sec { padding: 0 0 3mm; }

/* first-page boxes */
.top-row { display: grid; grid-template-columns: 92mm 1fr; gap: 3mm; padding: 3mm 6mm 2mm; }
.box { border: 1px solid #e2e8f0; border-radius: 1mm; overflow: hidden; }
.box-hdr { background: #1e293b; color: #fff; font-size: 8px; font-weight: 700; text-transform: uppercase; padding: 1.2mm 2.5mm; letter-spacing: 0.5px; }
.pat-grid { display: grid; grid-template-columns: 1fr 1fr; }
.pf { padding: 1.4mm 2.5mm; border-bottom: 1px solid #f1f5f9; min-width: 0; }
.pf:nth-child(odd) { border-right: 1px solid #f1f5f9; }
.pf-lbl { display: block; font-size: 7px; color: #64748b; text-transform: uppercase; letter-spacing: 0.4px; }
.pf-val { display: block; font-size: 9px; color: #0f172a; font-weight: 700; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }

/* result summary */
.rs-panel { border-top: 1.1mm solid #94a3b8; background: #f8fafc; padding: 2.5mm 3mm; }
.rs-panel.ok { border-top-color: #16a34a; }
.rs-panel.warn { border-top-color: #d97706; }
.rs-panel.bad { border-top-color: #dc2626; }
.rs-klass { font-size: 12px; font-weight: 900; color: #0f172a; }
.rs-vals { display: flex; flex-wrap: wrap; gap: 1.5mm; margin: 1.5mm 0; }
.rs-val { font-size: 8px; background: #fff; border: 1px solid #e2e8f0; border-radius: 1mm; padding: 0.8mm 2mm; }
.rs-val b { font-size: 11px; color: #0f172a; }
.rs-narr { font-size: 8px; line-height: 1.55; color: #334155; }
.rs-src { font-size: 7px; color: #64748b; margin-top: 1.2mm; }
.rs-src b { color: #0f766e; }

/* metric cards */
.mcard-row { display: grid; grid-template-columns: repeat(4, 1fr); gap: 2.5mm; margin-bottom: 2.5mm; }
.mcard-row.six { grid-template-columns: repeat(3, 1fr); }
.mcard { border: 1px solid #e2e8f0; border-left: 3px solid #94a3b8; border-radius: 1mm; padding: 1.8mm 2.2mm; page-break-inside: avoid; break-inside: avoid; }
.mcard.ok { border-left-color: #16a34a; }
.mcard.warn { border-left-color: #d97706; }
.mcard.bad { border-left-color: #dc2626; }
.mcard.neu { border-left-color: #94a3b8; }
.mcard-title { font-size: 7px; color: #64748b; text-transform: uppercase; letter-spacing: 0.4px; }
.mcard-body { display: flex; align-items: baseline; gap: 1mm; margin-top: 0.8mm; }
.mv { font-size: 12px; font-weight: 900; color: #0f172a; }
.munit { font-size: 7.5px; color: #64748b; }
.mnote { font-size: 7px; color: #64748b; margin-top: 0.6mm; line-height: 1.35; }

/* chips */
.chip { display: inline-block; color: #fff; font-size: 7px; font-weight: 700; border-radius: 2mm; padding: 0.4mm 1.8mm; white-space: nowrap; background: #64748b; }

/* clinical tables */
.clin-box { border: 1px solid #e2e8f0; border-radius: 1mm; overflow: hidden; margin-bottom: 2.5mm; page-break-inside: avoid; break-inside: avoid; }
.clin-tbl { font-size: 8px; }
.clin-tbl th { background: #334155; color: #fff; border: 1px solid #475569; font-size: 7px; text-transform: uppercase; padding: 1.2mm 1.8mm; text-align: left; }
.clin-tbl td { border-bottom: 1px solid #f1f5f9; padding: 1.1mm 1.8mm; vertical-align: top; }
.clin-tbl td.metric-name { width: 34mm; font-weight: 700; color: #0f172a; }
.clin-tbl td.ref { font-size: 7px; color: #94a3b8; }
.clin-tbl td.num { text-align: right; white-space: nowrap; }
.clin-tbl tr.off td { color: #94a3b8; text-decoration: line-through; }
.clin-val { font-weight: 800; color: #0f172a; }
.clin-note { background: #f8fafc; font-size: 7.5px; color: #475569; padding: 1.5mm 2mm; line-height: 1.45; }

.two-col { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; }

/* pages that start on a new sheet */
.views-page, .page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }

/* picture grids */
.views-grid2, .views-grid3 { display: grid; gap: 2.5mm; }
.views-grid2 { grid-template-columns: 1fr 1fr; }
.views-grid3 { grid-template-columns: 1fr 1fr 1fr; }
.mi { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1mm; background: #fff; page-break-inside: avoid; break-inside: avoid; }
.mi img { width: 100%; height: 58mm; object-fit: contain; }
.views-grid3 .mi img { height: 46mm; }
.mi-placeholder { height: 58mm; border: 1px dashed #cbd5e1; background: #f8fafc; color: #94a3b8; display: flex; align-items: center; justify-content: center; font-size: 8px; }
.views-grid3 .mi-placeholder { height: 46mm; }
.mi-lbl { font-size: 7.5px; color: #475569; text-align: center; margin-top: 0.8mm; font-weight: 700; }

/* charts */
.charts-grid { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; }
.chart-card { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm; page-break-inside: avoid; break-inside: avoid; }
.chart-title { font-size: 9px; font-weight: 800; color: #0f172a; }
.chart-sub { font-size: 7px; color: #64748b; margin-bottom: 1mm; }
.chart-svg { width: 100%; height: 78mm; }
.chart-svg svg { width: 100%; height: 100%; }
.chart-empty { height: 78mm; border: 1px dashed #cbd5e1; color: #94a3b8; display: flex; align-items: center; justify-content: center; font-size: 8px; }

/* checklist */
.steps { display: grid; grid-template-columns: repeat(4, 1fr); gap: 1.5mm; }
.step { display: flex; align-items: center; gap: 1.2mm; font-size: 7.5px; color: #475569; }
.dot { display: inline-block; width: 3mm; height: 3mm; border-radius: 50%; background: #cbd5e1; flex: 0 0 auto; }
.dot.done, .step.done .dot { background: #16a34a; }

.pre { font-family: Consolas, "Courier New", monospace; font-size: 7.5px; white-space: pre-wrap; background: #f8fafc; border: 1px solid #e2e8f0; padding: 2mm; }

/* reading guide */
.guide-page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }
.gtbl { font-size: 7.5px; margin-bottom: 3mm; }
.gtbl th { background: #1e293b; color: #fff; text-align: left; padding: 1.2mm 1.8mm; font-size: 7px; text-transform: uppercase; }
.gtbl td { border-bottom: 1px solid #f1f5f9; padding: 1.1mm 1.8mm; vertical-align: top; }
.gtbl td.abbr { font-weight: 800; color: #0f172a; width: 18mm; }
.gtbl td.full { color: #475569; width: 48mm; }
.gtbl td.refcell { color: #64748b; white-space: nowrap; }
.guide-block { border: 1px solid #e2e8f0; border-radius: 1mm; margin-bottom: 2.5mm; page-break-inside: avoid; break-inside: avoid; }
.guide-block-hdr { background: #f1f5f9; color: #0f172a; font-size: 8px; font-weight: 800; padding: 1.2mm 2mm; }
.guide-block-body { font-size: 7.5px; line-height: 1.5; padding: 1.5mm 2mm; }
.guide-block.warn { border-color: #f59e0b; }
.guide-block.warn .guide-block-hdr { color: #b45309; background: #fffbeb; }
.guide-tail { font-size: 7px; color: #94a3b8; margin-top: 2mm; }

.rep-footer { font-size: 7px; color: #94a3b8; text-align: center; border-top: 1px solid #e2e8f0; padding: 1.5mm 6mm; margin-top: 3mm; }

/* clinic logo on every printed page */
.clinic-logo-stamp { position: fixed; right: 7mm; bottom: 5mm; text-align: right; z-index: 50; }
.clinic-logo-stamp img { max-width: 26mm; max-height: 12mm; object-fit: contain; margin-left: auto; }
.clinic-logo-name { font-size: 7px; font-weight: 700; color: #475569; text-align: right; }

/* colour legend and heat maps */
.legend-row { display: flex; align-items: center; gap: 2mm; font-size: 7px; color: #64748b; margin: 1mm 0; }
.lg { display: inline-block; width: 8mm; height: 2.5mm; border-radius: 0.5mm; }
.lg.neg { background: #d13630; }
.lg.mid { background: #dbdee3; }
.lg.pos { background: #2e73e0; }
.map-card { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm; page-break-inside: avoid; break-inside: avoid; }
.map-img { width: 100%; height: 70mm; object-fit: fill; image-rendering: pixelated; }
.map-axis { display: flex; justify-content: space-between; font-size: 6.5px; color: #94a3b8; margin-top: 0.6mm; }

/* small tags and marks */
.src { display: inline-block; font-size: 6.5px; font-weight: 700; color: #475569; background: #f1f5f9; border-radius: 1mm; padding: 0.2mm 1.2mm; }
.src.rx { color: #fff; background: #0f766e; }
.muted { color: #94a3b8; }
.swatch { display: inline-block; width: 3mm; height: 3mm; border-radius: 0.5mm; vertical-align: middle; }
)CSS";

} // namespace

// Hands out the sheet as text, beginning with the line break that follows the opening of the raw
// literal. When editing it, keep paired sizes equal: a picture and its placeholder are both 58mm
// high, or 46mm in the three-column grid, so a missing picture does not shift its neighbours. The
// stamp has a fixed position, which repeats it on each printed page, and its image needs the
// automatic left margin because images are blocks here and text alignment would not move them to
// the right.
QString reportBaseCss()
{
    // Converted on the first call and kept for the life of the process; C++ makes threads that
    // arrive during this initialisation wait for it, so no lock is needed. The conversion reads up
    // to the terminating zero of the literal and takes the bytes as UTF-8, so a non-ASCII
    // character added to the sheet needs this source file to be stored and compiled as UTF-8.
    // Since the text is fixed after the first call, values that vary by report or clinic belong in
    // the report's own HTML.
    static const QString css = QString::fromUtf8(kReportBaseCss);
    // The returned copy shares its characters with the cached text until one of them is changed. A
    // caller that appends its own rules therefore gets a separate string, and the next report
    // still starts from the unaltered base sheet. Rules appended this way come later in the
    // cascade and win over base rules of equal specificity.
    return css;
}

} // namespace cranialreport
