// Style sheet of the cranial clinician report and the parent summary.
//
// Each page is a fixed 190 x 274 mm box (A4 less the printer margins) with a
// flexible body and a footer; whatever does not fit is cut at the box rather
// than flowing onto an unnumbered extra page. Severity classes: ok / warn /
// bad; change classes between two scans: neg (desired, green), pos
// (undesired, red), unc (uncertain, amber), neu (stable, grey).
#include "reports/cranial/ReportStyleSheets.h"

namespace cranialreport {

namespace {

// A raw string literal that ends at the closing CSS delimiter, so quotes and brackets need no
// escapes. Notes inside must be CSS comments; a C++ one would become part of the style sheet. The
// chart classes (chart-card, chart-svg, chart-legend, swatch with band and hl, chart-empty) are
// written by the chart card code, so rename them in both places. The last page drops its forced
// break, which would otherwise add a blank sheet. The exact colour setting keeps backgrounds in
// print, and min-width: 0 lets grid cells shrink so long text is cut inside them.
const char* const kClinicianReportCss = R"CSS(
@page { size: A4 portrait; margin: 0; }
* { box-sizing: border-box; margin: 0; padding: 0; }
html, body { background: #fff; }
body {
  font-family: Arial, Helvetica, sans-serif; font-size: 7.6pt; line-height: 1.38; color: #334155; background: #fff;
  -webkit-print-color-adjust: exact; print-color-adjust: exact;
}
img { display: block; }
table { border-collapse: collapse; width: 100%; }
.muted { color: #64748b; font-size: 6.8pt; }
.b { font-weight: 700; color: #0f172a; }

/* page frame */
.page { width: 190mm; height: 274mm; display: flex; flex-direction: column; overflow: hidden; page-break-after: always; break-after: page; }
.page:last-child { page-break-after: auto; break-after: auto; }
.pb { flex: 1 1 auto; display: flex; flex-direction: column; gap: 2.6mm; min-height: 0; overflow: hidden; padding-top: 2.4mm; }
.pf { flex: 0 0 auto; display: flex; align-items: center; gap: 3mm; font-size: 6pt; color: #94a3b8; border-top: 0.3mm solid #e2e8f0; padding-top: 1.2mm; margin-top: 1.6mm; }
.pf span:nth-child(2) { flex: 1 1 auto; text-align: center; }

/* first-page header */
.mh { display: flex; align-items: center; gap: 3.5mm; padding-bottom: 2.2mm; border-bottom: 0.7mm solid #1e293b; }
.mh-logo { display: flex; flex-direction: column; align-items: center; flex: 0 0 auto; width: 15mm; }
.mh-logo img { width: 12mm; height: 12mm; object-fit: contain; }
.mh-logo span { font-size: 5.8pt; font-weight: 800; color: #282e69; text-transform: uppercase; letter-spacing: 0.3pt; margin-top: 0.5mm; }
.mh-mid { flex: 1 1 auto; min-width: 0; }
.mh-t { font-size: 15pt; font-weight: 900; color: #0f172a; line-height: 1.1; }
.mh-s { font-size: 7pt; color: #64748b; margin-top: 0.6mm; }
.mh-clinic { max-height: 12mm; max-width: 30mm; object-fit: contain; flex: 0 0 auto; }
.mh-badge { flex: 0 0 auto; background: #1e293b; color: #fff; border-radius: 1mm; padding: 1.6mm 2.6mm; text-align: center; min-width: 24mm; }
.mh-badge span { display: block; font-size: 5.6pt; text-transform: uppercase; letter-spacing: 0.4pt; color: #cbd5e1; }
.mh-badge b { display: block; font-size: 9pt; color: #fff; font-weight: 800; margin-top: 0.3mm; }

/* header of the following pages */
.ph { display: flex; align-items: flex-end; gap: 3mm; padding-bottom: 1.6mm; border-bottom: 0.5mm solid #1e293b; }
.ph-t { font-size: 11pt; font-weight: 900; color: #0f172a; line-height: 1.1; }
.ph-s { font-size: 6.8pt; color: #64748b; }
.ph-m { margin-left: auto; text-align: right; font-size: 6.4pt; color: #64748b; }

/* section title */
.sec { font-size: 7.4pt; font-weight: 800; text-transform: uppercase; letter-spacing: 0.4pt; color: #0f172a; border-left: 1mm solid #0f766e; padding-left: 1.8mm; line-height: 1.2; }

/* patient block */
.pat { display: grid; grid-template-columns: repeat(4, 1fr); border: 0.3mm solid #e2e8f0; border-radius: 1mm; }
.pc { padding: 1.2mm 2mm; border-right: 0.3mm solid #e2e8f0; border-bottom: 0.3mm solid #e2e8f0; min-width: 0; }
.pc:nth-child(4n) { border-right: none; }
.pc:nth-child(n+5) { border-bottom: none; }
.pc span { display: block; font-size: 5.8pt; text-transform: uppercase; letter-spacing: 0.3pt; color: #64748b; }
.pc b { display: block; font-size: 8pt; color: #0f172a; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.notes { font-size: 6.8pt; color: #475569; background: #f8fafc; border-radius: 1mm; padding: 1.2mm 2mm; }

/* scan strip */
.pair { display: grid; grid-template-columns: 1fr 22mm 1fr; align-items: stretch; gap: 1.6mm; }
.sp { border-left: 1.2mm solid #94a3b8; background: #f8fafc; padding: 1.4mm 2.2mm; min-width: 0; }
.sp.curr { border-left-color: #0f766e; }
.sp span { display: block; font-size: 5.8pt; text-transform: uppercase; color: #64748b; letter-spacing: 0.3pt; }
.sp b { display: block; font-size: 10pt; color: #0f172a; font-weight: 800; }
.sp em { display: block; font-style: normal; font-size: 6.4pt; color: #64748b; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.sp-mid { display: flex; flex-direction: column; align-items: center; justify-content: center; font-size: 6.2pt; color: #64748b; text-align: center; }
.sp-mid i { font-style: normal; font-size: 13pt; color: #94a3b8; line-height: 1; }

/* verdict */
.verdict { border-left: 1.8mm solid #94a3b8; background: #f8fafc; padding: 2mm 3mm; border-radius: 0 1mm 1mm 0; }
.vd-h { font-size: 12.5pt; font-weight: 900; color: #0f172a; line-height: 1.15; }
.vd-s { font-size: 7.4pt; color: #475569; margin-top: 0.6mm; }
.vd-n { font-size: 7.4pt; margin: 1mm 0 0 4mm; color: #334155; }
.vd-n li { margin-bottom: 0.4mm; }

/* KPI cards */
.kpis { display: grid; grid-template-columns: repeat(4, 1fr); gap: 2.2mm; }
.kpi { border: 0.3mm solid #e2e8f0; border-top: 1.2mm solid #94a3b8; border-radius: 1mm; padding: 1.4mm 2mm; min-width: 0; }
.kpi.ok, .kpi.neg { border-top-color: #16a34a; }
.kpi.warn, .kpi.unc { border-top-color: #d97706; }
.kpi.bad, .kpi.pos { border-top-color: #dc2626; }
.kpi-t { font-size: 6.4pt; font-weight: 800; text-transform: uppercase; color: #0f172a; letter-spacing: 0.3pt; }
.kpi-h { font-size: 5.8pt; color: #94a3b8; }
.kpi-v { display: flex; align-items: baseline; gap: 1mm; margin-top: 0.6mm; }
.kpi-v b { font-size: 15pt; font-weight: 900; color: #0f172a; line-height: 1; }
.kpi-v i { font-style: normal; font-size: 10pt; color: #94a3b8; }
.kpi-c { font-size: 6.4pt; color: #64748b; margin-top: 0.4mm; }
.kpi-d { font-size: 7pt; font-weight: 800; margin-top: 0.6mm; color: #94a3b8; }
.kpi-d.neg { color: #16a34a; }
.kpi-d.pos { color: #dc2626; }
.kpi-d.unc { color: #b45309; }
.kpi-d.neu { color: #94a3b8; }
.kpi-sub { font-size: 6.2pt; color: #64748b; margin-top: 0.4mm; }
.kpi-m { margin-top: 1mm; }
.chip { display: inline-block; color: #fff; font-size: 6.2pt; font-weight: 800; border-radius: 1.6mm; padding: 0.3mm 1.6mm; white-space: nowrap; }

/* band scale */
.bscale { margin-top: 1.2mm; }
.btrack { position: relative; height: 2.2mm; background: #e2e8f0; border-radius: 1.1mm; }
.btrack i { position: absolute; top: 0; bottom: 0; display: block; }
.btrack b { position: absolute; top: 50%; width: 3.2mm; height: 3.2mm; margin: -1.6mm 0 0 -1.6mm; border-radius: 50%; background: #1e293b; border: 0.6mm solid #fff; box-shadow: 0 0 0 0.2mm #1e293b; }
.btrack b.prev { background: #fff; border: 0.6mm solid #94a3b8; box-shadow: none; }
.blabs { position: relative; height: 2.8mm; font-size: 5.6pt; color: #64748b; }
.blabs .bt { position: absolute; top: 0.4mm; transform: translateX(-50%); white-space: nowrap; }
.blabs .bl { display: none; }

/* figure row */
.figs { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2.2mm; }
.fig { border: 0.3mm solid #e2e8f0; border-radius: 1mm; padding: 1.2mm; min-width: 0; }
.fig-t { font-size: 6.6pt; font-weight: 800; color: #0f172a; text-transform: uppercase; }
.fig-b { height: 42mm; display: flex; align-items: center; justify-content: center; overflow: hidden; }
.fig-b svg { width: 42mm; height: 42mm; }
.fig-b img { max-width: 100%; max-height: 42mm; object-fit: contain; }
.fig-c { font-size: 6.2pt; color: #64748b; margin-top: 0.6mm; }
.duo { display: flex; gap: 1mm; width: 100%; height: 100%; }
.duo img { flex: 1 1 0; min-width: 0; height: 100%; object-fit: contain; }
.duo .ph-empty { flex: 1 1 0; width: auto; min-width: 0; }
.ph-empty { display: flex; align-items: center; justify-content: center; min-height: 20mm; width: 100%; border: 0.3mm dashed #cbd5e1; background: #f8fafc; color: #94a3b8; font-size: 6.6pt; border-radius: 1mm; text-align: center; padding: 2mm; }
svg.cfig .cg { stroke: #eef2f7; stroke-width: 0.6; fill: none; }
svg.cfig .cd { fill: #94a3b8; font-size: 7px; font-family: Arial, Helvetica, sans-serif; }
.lg { display: flex; flex-wrap: wrap; gap: 2.4mm; font-size: 6pt; color: #64748b; margin-top: 0.6mm; }
.lg i { display: inline-block; width: 3mm; height: 1mm; margin-right: 0.8mm; vertical-align: middle; }
.lg i.dash { height: 0; border-top: 0.5mm dashed #0f172a; background: none; }

/* lower cards */
.row2 { flex: 1 1 auto; display: grid; grid-template-columns: 1fr 1fr; gap: 2.2mm; min-height: 0; }
.card { border: 0.3mm solid #e2e8f0; border-radius: 1mm; padding: 1.6mm 2mm; min-width: 0; overflow: hidden; }
.card-t { font-size: 6.8pt; font-weight: 800; text-transform: uppercase; color: #0f172a; margin-bottom: 0.8mm; }
.card p { font-size: 7pt; margin-bottom: 0.8mm; }
.card-st { font-size: 6.4pt; color: #64748b; }
.agechart svg { width: 100%; height: 27mm; display: block; }
.warnbox { border: 0.3mm solid #fcd34d; background: #fffbeb; color: #92400e; border-radius: 1mm; padding: 1.2mm 2mm; font-size: 6.8pt; }
.okbox { border: 0.3mm solid #bbf7d0; background: #f0fdf4; color: #166534; border-radius: 1mm; padding: 1.2mm 2mm; font-size: 6.8pt; }
.kv { font-size: 7pt; }
.kv td { padding: 0.5mm 0; border-bottom: 0.2mm solid #f1f5f9; }
.kv td.num { text-align: right; font-weight: 700; color: #0f172a; white-space: nowrap; }

/* quadrant map */
.qwrap { display: grid; grid-template-columns: 36mm 1fr; gap: 2.4mm; align-items: center; }
.qmap { position: relative; width: 36mm; height: 36mm; display: grid; grid-template-columns: 1fr 1fr; grid-template-rows: 1fr 1fr; border: 0.5mm solid #334155; border-radius: 48% 48% 44% 44% / 54% 54% 40% 40%; overflow: hidden; }
.q { display: flex; flex-direction: column; align-items: center; justify-content: center; text-align: center; }
.q b { font-size: 8pt; font-weight: 900; color: #0f172a; }
.q em { font-style: normal; font-size: 5.6pt; color: #475569; }
.qx, .qy { position: absolute; background: #94a3b8; }
.qx { left: 0; right: 0; top: 50%; height: 0.2mm; }
.qy { top: 0; bottom: 0; left: 50%; width: 0.2mm; }
.qtxt { font-size: 6.8pt; color: #334155; }

/* tables */
.mt { font-size: 7.2pt; }
.mt th { background: #1e293b; color: #fff; font-size: 6.2pt; font-weight: 700; text-transform: uppercase; padding: 0.9mm 1.4mm; text-align: right; white-space: nowrap; }
.mt td { padding: 0.45mm 1.4mm; border-bottom: 0.2mm solid #f1f5f9; text-align: right; white-space: nowrap; }
.mt th:first-child, .mt td:first-child { text-align: left; }
.mt tr.hl td { background: #ecfdf5; }
.mt td.lvl b { color: #0f172a; }
.mt td.lvl .lvn { color: #94a3b8; font-size: 6pt; margin-left: 0.8mm; }
.mt td.pv { color: #94a3b8; }
.mt td.dl { font-weight: 800; color: #94a3b8; }
.mt td.dl.neg { color: #16a34a; }
.mt td.dl.pos { color: #dc2626; }
.mt td.dl.unc { color: #b45309; }
.mt td.dl.neu { color: #94a3b8; }
.mt.cmp th.grp, .mt.cmp td.grp { border-left: 0.4mm solid #cbd5e1; }
.mt.vol tr.tot td { border-top: 0.4mm solid #334155; background: #f1f5f9; font-weight: 800; color: #0f172a; }
.mt.vol span.pv { color: #94a3b8; margin-right: 1mm; }
.mt.vcmp td { font-weight: 700; }
.mt.ex td.note { white-space: normal; text-align: left; color: #64748b; font-size: 6.4pt; }
.dot { display: inline-block; width: 2.2mm; height: 2.2mm; border-radius: 50%; vertical-align: middle; margin-right: 0.8mm; }
.tag { display: inline-block; font-size: 5.6pt; font-weight: 800; border-radius: 1mm; padding: 0.1mm 1.1mm; text-transform: uppercase; margin-left: 0.8mm; }
.tag.sum { color: #fff; background: #0f766e; }
.tag.max { color: #9a3412; background: #ffedd5; }
.tnote { font-size: 6.2pt; color: #64748b; margin-top: 0.8mm; }

/* charts */
.charts { display: grid; grid-template-columns: 1fr 1fr; gap: 2.2mm; }
.chart-card { border: 0.3mm solid #e2e8f0; border-radius: 1mm; padding: 1.4mm 1.8mm; min-width: 0; }
.chart-title { font-size: 7pt; font-weight: 800; color: #0f172a; }
.chart-sub { font-size: 6pt; color: #64748b; }
.chart-svg { width: 100%; }
.charts svg.chart-svg { height: 40mm; }
.chart-svg svg { width: 100%; height: auto; display: block; }
.chart-legend { display: flex; flex-wrap: wrap; gap: 2mm; font-size: 6pt; color: #64748b; margin-top: 0.6mm; }
.chart-legend .swatch { display: inline-block; width: 3mm; height: 1.2mm; margin-right: 0.8mm; vertical-align: middle; }
.chart-legend .swatch.band { height: 2mm; background: #dcfce7; border: 0.2mm solid #16a34a; }
.chart-legend .swatch.hl { height: 0; border-top: 0.4mm dashed #c2410c; background: none; }
.chart-empty { display: flex; align-items: center; justify-content: center; min-height: 24mm; border: 0.3mm dashed #cbd5e1; color: #94a3b8; font-size: 6.6pt; border-radius: 1mm; }

/* contour gallery */
.cgrid { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2mm; }
.cc { border: 0.3mm solid #e2e8f0; border-radius: 1mm; padding: 1mm 1.4mm; min-width: 0; }
.cc.sum { border-color: #0f766e; box-shadow: inset 0 0 0 0.3mm #0f766e; }
.cc-t { font-size: 6.6pt; font-weight: 800; color: #0f172a; }
.cc svg { width: 100%; height: 58mm; display: block; }
.cc-s { font-size: 6pt; color: #64748b; }

/* views and photos */
.views { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2mm; }
.views figure { border: 0.3mm solid #e2e8f0; border-radius: 1mm; padding: 1mm; }
.views img { width: 100%; height: 56mm; object-fit: contain; }
figcaption { font-size: 6.2pt; color: #64748b; text-align: center; margin-top: 0.5mm; }
.photos { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2mm; }
.photos img { width: 100%; height: 62mm; object-fit: contain; border: 0.3mm solid #e2e8f0; border-radius: 1mm; }
.vpair { table-layout: fixed; }
.vpair thead th { font-size: 6.4pt; font-weight: 800; text-transform: uppercase; color: #0f172a; padding: 0.8mm; text-align: center; }
.vpair tbody th { font-size: 6.2pt; color: #64748b; text-align: left; width: 18mm; padding-right: 1mm; }
.vpair td { height: 44mm; padding: 0.6mm; text-align: center; vertical-align: middle; border: 0.2mm solid #f1f5f9; }
.vpair td img { height: 42mm; width: 100%; object-fit: contain; margin: 0 auto; }

/* measurement guide */
.gt { font-size: 6.5pt; }
.gt th { background: #1e293b; color: #fff; font-size: 6pt; text-transform: uppercase; padding: 0.8mm 1.2mm; text-align: left; }
.gt td { padding: 0.8mm 1.2mm; border-bottom: 0.2mm solid #f1f5f9; vertical-align: top; }
.gt td.ab { width: 22mm; }
.gt td.ab b { display: block; font-size: 7pt; color: #0f172a; }
.gt td.ab span { display: block; font-size: 5.8pt; color: #94a3b8; }
.gblocks { display: grid; grid-template-columns: 1fr 1fr; gap: 2mm; }
.gb { border: 0.3mm solid #e2e8f0; border-radius: 1mm; padding: 1.2mm 1.8mm; font-size: 6.6pt; }
.gb b { display: block; font-size: 7pt; color: #0f172a; margin-bottom: 0.4mm; }
)CSS";

} // namespace

// Hands out the literal itself, without a copy. It has static storage, so the pointer stays valid
// for the whole run, must not be freed, and can be read from several threads at once. The array is
// local to this source file, which makes this function the way to reach it.
const char* clinicianReportCss() { return kClinicianReportCss; }

} // namespace cranialreport
