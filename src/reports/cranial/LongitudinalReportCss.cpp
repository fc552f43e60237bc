// Style sheet of the cranial follow-up report.
//
// Unlike the clinician report it has no fixed page boxes: the document flows
// and each section (guide, views, charts, slices, photos) starts on a new
// printed page; cards never break inside. All section bars share one dark
// style, and the clinic logo is stamped at the same place on every page.
// Change classes: neg (desired, green), pos (undesired, red), unc (uncertain,
// amber), neu (stable or not comparable, grey).
#include "reports/cranial/ReportStyleSheets.h"

namespace cranialreport {

namespace {

// The page margin is 0, so blocks set their own 6mm side inset, and a title bar inside a padded
// page such as .guide-page takes -6mm side margins to reach the paper edge again: change both
// numbers together. Exact color adjustment keeps the dark bars and status fills, which browsers
// may drop when printing. Rules of equal specificity resolve by order, so .lg-ovl-wide must stay
// after .lg-ovl: its 74mm box less 1mm padding per side leaves 72mm for the svg, against 62mm and
// 60mm. A .ss-marker is 3.2mm wide with a -1.6mm left margin, so its centre sits on its left
// offset.
const char* const kLongitudinalReportCss = R"CSS(
@page { size: A4 portrait; margin: 0; }
* { box-sizing: border-box; margin: 0; padding: 0; }
html, body { background: #fff; }
body {
  font-family: Arial, Helvetica, sans-serif; font-size: 10px; line-height: 1.4; color: #334155; background: #fff;
  -webkit-print-color-adjust: exact; print-color-adjust: exact;
}
img { display: block; }
table { border-collapse: collapse; width: 100%; }

/* ---- header ---- */
.hdr { display: flex; align-items: center; gap: 4mm; padding: 4mm 6mm 3mm; border-bottom: 0.6mm solid #1e293b; }
.hdr-logo { display: flex; flex-direction: column; align-items: center; flex: 0 0 auto; width: 18mm; }
.hdr-logo img { width: 14mm; height: 14mm; object-fit: contain; }
.hdr-logo-word { font-size: 7.5px; font-weight: 800; color: #282e69; text-transform: uppercase; letter-spacing: 0.6px; margin-top: 0.8mm; }
.hdr-mid { flex: 1 1 auto; min-width: 0; }
.hdr-title { font-size: 17px; font-weight: 900; color: #0f172a; line-height: 1.15; }
.hdr-sub { font-size: 8.5px; color: #64748b; margin-top: 0.8mm; }
.hdr-badge { flex: 0 0 auto; background: #1e293b; color: #fff; min-width: 28mm; padding: 2mm 3mm; text-align: center; border-radius: 1mm; }
.hdr-badge-lbl { display: block; font-size: 6.5px; color: #cbd5e1; text-transform: uppercase; letter-spacing: 0.5px; }
.hdr-badge-val { display: block; font-size: 12px; font-weight: 800; color: #fff; margin-top: 0.5mm; }

/* ---- section and page bars: one look for all ---- */
.sbar, .charts-hdr, .views-page-title, .photo-page-title, .guide-title {
  background: #1e293b; color: #fff; font-size: 9px; font-weight: 700; text-transform: uppercase;
  letter-spacing: 0.6px; padding: 2mm 6mm; margin: 0 0 2.5mm;
}

/* ---- first page: patient and summary boxes ---- */
.top-row { display: grid; grid-template-columns: 92mm 1fr; gap: 3mm; padding: 3mm 6mm 2mm; }
.box { border: 1px solid #e2e8f0; border-radius: 1mm; overflow: hidden; page-break-inside: avoid; break-inside: avoid; }
.box-hdr { background: #1e293b; color: #fff; font-size: 8px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.5px; padding: 1.2mm 2.5mm; }
.pat-grid { display: grid; grid-template-columns: 1fr 1fr; }
.pf { padding: 1.4mm 2.5mm; border-bottom: 1px solid #f1f5f9; min-width: 0; }
.pf:nth-child(odd) { border-right: 1px solid #f1f5f9; }
.pf-lbl { display: block; font-size: 7px; color: #64748b; text-transform: uppercase; letter-spacing: 0.4px; }
.pf-val { display: block; font-size: 9px; font-weight: 700; color: #0f172a; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.ozet-grid { display: grid; grid-template-columns: 1fr 1fr; }
.oz { padding: 1.4mm 2.5mm; border-bottom: 1px solid #f1f5f9; min-width: 0; }
.oz:nth-child(odd) { border-right: 1px solid #f1f5f9; }
.oz-lbl { display: block; font-size: 7px; color: #64748b; text-transform: uppercase; letter-spacing: 0.4px; }
.oz-val { display: block; font-size: 11px; font-weight: 800; color: #0f172a; }
.oz-text { grid-column: 1 / -1; font-size: 8px; color: #475569; padding: 1.6mm 2.5mm; line-height: 1.5; }

/* ---- result panel ---- */
.rs-panel { margin: 0 6mm 3mm; border-top: 1.1mm solid #94a3b8; background: #f8fafc; padding: 2.5mm 3mm; page-break-inside: avoid; break-inside: avoid; }
.rs-panel.ok { border-top-color: #16a34a; }
.rs-panel.warn { border-top-color: #d97706; }
.rs-panel.bad { border-top-color: #dc2626; }
.rs-klass { font-size: 13px; font-weight: 900; color: #0f172a; }
.rs-vals { display: flex; flex-wrap: wrap; gap: 1.5mm; margin: 1.5mm 0; }
.rs-val { font-size: 8px; background: #fff; border: 1px solid #e2e8f0; border-radius: 1mm; padding: 0.8mm 2mm; }
.rs-val b { font-size: 11px; color: #0f172a; }
.rs-narr { font-size: 8.5px; line-height: 1.55; }
.rs-src { font-size: 7px; color: #64748b; margin-top: 1.2mm; }
.rs-src b { color: #0f766e; }

/* ---- metric cards ---- */
.mcard-row { display: grid; grid-template-columns: repeat(4, 1fr); gap: 2.5mm; padding: 0 6mm; margin-bottom: 3mm; }
.mcard { border: 1px solid #e2e8f0; border-left: 3px solid #94a3b8; border-radius: 1mm; padding: 2mm 2.4mm; page-break-inside: avoid; break-inside: avoid; min-width: 0; }
.mcard-title { font-size: 7.5px; color: #64748b; text-transform: uppercase; letter-spacing: 0.4px; font-weight: 700; }
.mcard-body { display: flex; align-items: baseline; flex-wrap: wrap; gap: 1mm; margin-top: 1mm; }
.mv { font-size: 14px; font-weight: 900; color: #0f172a; }
.marr { font-size: 10px; color: #94a3b8; }
.munit { font-size: 8px; color: #64748b; }
.mchg { font-size: 8px; font-weight: 800; margin-top: 0.8mm; color: #64748b; }
.mchg.neg { color: #16a34a; }
.mchg.pos { color: #dc2626; }
.mchg.unc { color: #b45309; }
.mchg.neu { color: #64748b; }

/* ---- clinical table ---- */
.clin-outer { padding: 0 6mm; margin-bottom: 3mm; }
.clin-box { border: 1px solid #e2e8f0; border-radius: 1mm; overflow: hidden; page-break-inside: avoid; break-inside: avoid; }
.chip { display: inline-block; color: #fff; font-size: 7px; font-weight: 700; border-radius: 2mm; padding: 0.4mm 1.8mm; white-space: nowrap; background: #64748b; }
.clin-tbl { font-size: 8.5px; }
.clin-tbl th { background: #334155; color: #fff; border: 1px solid #475569; font-size: 7px; text-transform: uppercase; text-align: left; padding: 1.2mm 1.8mm; }
.clin-tbl td { padding: 1.1mm 1.8mm; border-bottom: 1px solid #f1f5f9; vertical-align: top; }
.clin-tbl td.metric-name { width: 36mm; font-weight: 700; color: #0f172a; }
.clin-tbl td.ref { font-size: 7px; color: #94a3b8; }
.clin-val { font-weight: 800; color: #0f172a; white-space: nowrap; }
.clin-note { background: #f8fafc; font-size: 7.5px; color: #475569; padding: 1.5mm 2mm; line-height: 1.45; }
.clin-sec td { background: #f1f5f9; font-size: 7px; font-weight: 800; color: #475569; text-transform: uppercase; letter-spacing: 0.4px; }

/* ---- reading guide ---- */
.guide-page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }
.guide-page .guide-title { margin: 0 -6mm 3mm; }
.gtbl { font-size: 8px; margin-bottom: 3mm; }
.gtbl th { background: #334155; color: #fff; font-size: 7px; text-transform: uppercase; text-align: left; padding: 1.2mm 1.8mm; }
.gtbl td { padding: 1.1mm 1.8mm; border-bottom: 1px solid #f1f5f9; vertical-align: top; }
.gtbl td.abbr { width: 18mm; font-weight: 800; color: #0f172a; }
.gtbl td.full { width: 50mm; color: #475569; }
.gtbl td.refcell { color: #64748b; }
.guide-block { border: 1px solid #e2e8f0; border-radius: 1mm; margin-bottom: 2.5mm; page-break-inside: avoid; break-inside: avoid; }
.guide-block-hdr { background: #f1f5f9; color: #0f172a; font-size: 8.5px; font-weight: 800; padding: 1.2mm 2mm; }
.guide-block-body { font-size: 8px; line-height: 1.5; padding: 1.5mm 2mm; }
.guide-block.warn { border-color: #f59e0b; }
.guide-block.warn .guide-block-hdr { color: #b45309; background: #fffbeb; }
.guide-tail { font-size: 7px; color: #94a3b8; margin-top: 2mm; }
.rep-footer { font-size: 7px; color: #94a3b8; text-align: center; border-top: 1px solid #e2e8f0; padding: 1.5mm 6mm; margin: 3mm 6mm 0; }

/* ---- model views ---- */
.views-page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }
.views-page .views-page-title { margin: 0 -6mm 3mm; }
.views-grid2 { display: grid; grid-template-columns: 1fr 1fr; gap: 2.5mm; }
.model-compare-outer { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; margin-bottom: 3mm; }
.model-compare-col { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1.5mm; page-break-inside: avoid; break-inside: avoid; }
.model-col-hdr { font-size: 8px; font-weight: 800; color: #0f172a; text-transform: uppercase; border-bottom: 1px solid #e2e8f0; padding-bottom: 1mm; margin-bottom: 1.5mm; }
.mi { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1mm; background: #fff; page-break-inside: avoid; break-inside: avoid; }
.mi img { width: 100%; height: 58mm; object-fit: contain; }
.mi-placeholder { height: 58mm; border: 1px dashed #cbd5e1; background: #f8fafc; color: #94a3b8; display: flex; align-items: center; justify-content: center; font-size: 8px; text-align: center; }
.mi-lbl { font-size: 7.5px; font-weight: 700; color: #475569; text-align: center; margin-top: 0.8mm; }

/* ---- charts ---- */
.charts-page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }
.charts-page .charts-hdr { margin: 0 -6mm 3mm; }
.charts-grid { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; }
.chart-card { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm; page-break-inside: avoid; break-inside: avoid; min-width: 0; }
.chart-card.wide { grid-column: 1 / -1; }
.chart-card img.overlay { width: 100%; height: 70mm; object-fit: contain; }
.chart-title { font-size: 9px; font-weight: 800; color: #0f172a; }
.chart-sub { font-size: 7px; color: #64748b; margin-bottom: 1mm; }
.chart-svg { width: 100%; }
.chart-svg svg { width: 100%; height: auto; display: block; }
.chart-legend { display: flex; flex-wrap: wrap; gap: 2.5mm; font-size: 7px; color: #64748b; margin-top: 1mm; }
.chart-legend .swatch { display: inline-block; width: 4mm; height: 1.5mm; margin-right: 1mm; vertical-align: middle; }
.chart-legend .swatch.band { height: 2.5mm; background: #dcfce7; border: 1px solid #16a34a; }
.chart-legend .swatch.hl { height: 0; border-top: 1.5px dashed #c2410c; background: none; }
.chart-empty { display: flex; align-items: center; justify-content: center; min-height: 40mm; border: 1px dashed #cbd5e1; color: #94a3b8; font-size: 8px; border-radius: 1mm; }
.chart-note { font-size: 7px; color: #64748b; margin-top: 1mm; line-height: 1.4; }

/* ---- slices ---- */
.slice-page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }
.slice-page .sbar { margin: 0 -6mm 3mm; }
.slice-card { border: 1px solid #e2e8f0; border-radius: 1mm; margin-bottom: 3mm; page-break-inside: avoid; break-inside: avoid; overflow: hidden; }
.slice-card.maxc { border-left: 1.4mm solid #0f766e; }
.maxc-banner { background: #0f766e; color: #fff; font-size: 8px; font-weight: 800; text-transform: uppercase; letter-spacing: 0.4px; padding: 1.2mm 2.5mm; }
.maxc-banner .sub { font-weight: 400; text-transform: none; letter-spacing: 0; color: #ccfbf1; margin-left: 2mm; }
.slice-card-hdr { display: flex; align-items: center; justify-content: space-between; background: #f8fafc; border-bottom: 1px solid #e2e8f0; padding: 1.2mm 2.5mm; font-size: 9px; font-weight: 800; color: #0f172a; }
.slice-body { display: grid; grid-template-columns: auto 1fr; gap: 2.5mm; padding: 2mm 2.5mm; }
.slice-imgs { display: grid; grid-template-columns: 1fr 1fr; gap: 1.5mm; }
.slice-img-box { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 0.8mm; }
.slice-img-box img { width: 100%; height: 38mm; object-fit: contain; }
.slice-img-lbl { font-size: 7px; color: #64748b; text-align: center; margin-top: 0.5mm; }
.slice-img-placeholder { height: 38mm; border: 1px dashed #cbd5e1; background: #f8fafc; color: #94a3b8; display: flex; align-items: center; justify-content: center; font-size: 7.5px; }
.smtbl { font-size: 8px; }
.smtbl th { background: #334155; color: #fff; font-size: 6.8px; text-transform: uppercase; padding: 1mm 1.5mm; text-align: right; }
.smtbl th:first-child { text-align: left; }
.smtbl td { padding: 0.9mm 1.5mm; border-bottom: 1px solid #f1f5f9; text-align: right; white-space: nowrap; }
.smtbl td:first-child { text-align: left; color: #475569; }
.smtbl td.va { color: #94a3b8; }
.smtbl td.vb { color: #0f172a; font-weight: 700; }
.smtbl td.vv { color: #0f172a; font-weight: 800; }
.smtbl td.vd { font-weight: 800; color: #64748b; }
.smtbl td.vd.pos { color: #ef4444; }
.smtbl td.vd.neg { color: #22c55e; }
.smtbl td.vd.neu { color: #94a3b8; }
.smtbl td.vd.unc { color: #b45309; }
.leg-bar { display: flex; flex-wrap: wrap; align-items: center; gap: 3mm; font-size: 7px; color: #64748b; margin: 1mm 0 2mm; }
.leg-title { font-weight: 800; color: #475569; text-transform: uppercase; }
.leg-item { display: inline-flex; align-items: center; gap: 1mm; }
.leg-sw { display: inline-block; width: 3mm; height: 3mm; border-radius: 0.5mm; }
.leg-line { display: inline-block; width: 5mm; height: 0; border-top: 1.5px solid #0f172a; }

/* ---- photos ---- */
.photo-page { page-break-before: always; break-before: page; padding: 0 6mm 4mm; }
.photo-page .photo-page-title { margin: 0 -6mm 3mm; }
.photo-grid { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2.5mm; }
.photo-cell { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1mm; page-break-inside: avoid; break-inside: avoid; }
.photo-cell img { width: 100%; height: 60mm; object-fit: contain; }
.photo-cell-lbl { font-size: 7.5px; color: #475569; text-align: center; margin-top: 0.8mm; font-weight: 700; }
.photo-compare-wrapper { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; }
.photo-compare-col { display: flex; flex-direction: column; gap: 2mm; }
.photo-compare-heading { font-size: 8.5px; font-weight: 800; color: #0f172a; text-transform: uppercase; border-bottom: 1px solid #e2e8f0; padding-bottom: 1mm; }

/* ---- single-scan panel ---- */
.ss-dash { padding: 0 6mm; margin-bottom: 3mm; }
.ss-mcard-row { display: grid; grid-template-columns: repeat(4, 1fr); gap: 2.5mm; margin-bottom: 2.5mm; }
.ss-mcard { border: 1px solid #e2e8f0; border-top: 1.2mm solid #94a3b8; border-radius: 1mm; padding: 2mm 2.4mm; page-break-inside: avoid; break-inside: avoid; min-width: 0; }
.ss-mcard.ok { border-top-color: #16a34a; }
.ss-mcard.warn { border-top-color: #d97706; }
.ss-mcard.bad { border-top-color: #dc2626; }
.ss-mcard.neu { border-top-color: #94a3b8; }
.ss-mtitle { font-size: 8px; font-weight: 800; color: #0f172a; text-transform: uppercase; letter-spacing: 0.3px; }
.ss-mhelp { font-size: 6.8px; color: #94a3b8; }
.ss-mval { display: flex; align-items: baseline; gap: 1mm; margin-top: 1mm; }
.ss-mnum { font-size: 18px; font-weight: 900; color: #0f172a; line-height: 1; }
.ss-munit { font-size: 8px; color: #64748b; }
.ss-mchip { margin-top: 1mm; }
.ss-mmean { font-size: 7px; color: #64748b; margin-top: 0.8mm; }
.ss-marr { font-size: 11px; color: #94a3b8; }
.ss-mdelta { font-size: 8px; font-weight: 800; margin-top: 0.6mm; color: #64748b; }
.ss-mdelta.pos { color: #dc2626; }
.ss-mdelta.neg { color: #16a34a; }
.ss-mdelta.neu { color: #64748b; }
.ss-mdelta.unc { color: #b45309; }
.ss-scale-row { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; margin-bottom: 2.5mm; }
.ss-scale { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm 2.5mm 1.5mm; page-break-inside: avoid; break-inside: avoid; }
.ss-scale-h { font-size: 8.5px; font-weight: 800; color: #0f172a; }
.ss-scale-sub { font-size: 7px; color: #64748b; margin-bottom: 1.5mm; }
.ss-track { position: relative; height: 2.6mm; border-radius: 1.3mm; background: #e2e8f0; overflow: visible; }
.ss-tick { position: absolute; top: -0.6mm; bottom: -0.6mm; width: 0.3mm; background: #fff; }
.ss-marker { position: absolute; top: 50%; width: 3.2mm; height: 3.2mm; margin: -1.6mm 0 0 -1.6mm; border-radius: 50%; background: #fff; border: 0.7mm solid #1e293b; }
.ss-scale-labs { position: relative; height: 3.2mm; font-size: 6.5px; color: #64748b; margin-top: 0.6mm; }
.ss-scale-labs .sl { position: absolute; top: 0; transform: translateX(-50%); white-space: nowrap; }
.ss-scale-labs .sl.first { transform: none; }
.ss-scale-labs .sl.last { transform: translateX(-100%); }
.ss-scale-now { font-size: 7.5px; color: #0f172a; margin-top: 0.6mm; }
.ss-scale-now .txt { font-weight: 800; }

/* ---- extra measures ---- */
.xm-row { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2.5mm; margin-bottom: 2.5mm; }
.xm-card { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1.8mm 2.2mm; page-break-inside: avoid; break-inside: avoid; min-width: 0; }
.xm-t { font-size: 7.5px; font-weight: 800; color: #475569; text-transform: uppercase; }
.xm-v { font-size: 14px; font-weight: 900; color: #0f172a; margin-top: 0.6mm; }
.xm-u { font-size: 7.5px; font-weight: 400; color: #64748b; margin-left: 0.6mm; }
.xm-chip { margin-top: 0.8mm; }
.xm-s { font-size: 7px; color: #64748b; margin-top: 0.8mm; line-height: 1.4; }
.who-track { position: relative; height: 2.6mm; border-radius: 1.3mm; margin-top: 1.5mm; background: linear-gradient(to right, #fde68a 0%, #bbf7d0 15%, #bbf7d0 85%, #fde68a 100%); }
.who-track .ss-marker { width: 3.2mm; height: 3.2mm; background: #fff; border: 0.7mm solid #1e293b; }
.who-labs { display: flex; justify-content: space-between; font-size: 6.5px; color: #64748b; margin-top: 0.6mm; }

/* ---- age context ---- */
.agectx { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm 2.5mm; page-break-inside: avoid; break-inside: avoid; }
.agectx-h { font-size: 8.5px; font-weight: 800; color: #0f172a; }
.agectx-sub { font-size: 7px; color: #64748b; margin-bottom: 1mm; }
.agectx svg { width: 100%; height: 36mm; display: block; }
.bottom2 { display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; margin-bottom: 2.5mm; }

/* ---- quadrant head ---- */
.ss-qmap { display: grid; grid-template-columns: 44mm 1fr; gap: 3mm; align-items: center; border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm 2.5mm; page-break-inside: avoid; break-inside: avoid; }
.ss-head { position: relative; width: 40mm; height: 44mm; margin: 0 auto; }
.ss-head-out { position: absolute; inset: 2.5mm; border: 0.6mm solid #334155; border-radius: 48% 48% 44% 44% / 54% 54% 40% 40%; overflow: hidden; display: grid; grid-template-columns: 1fr 1fr; grid-template-rows: 1fr 1fr; }
.ss-q { display: flex; align-items: center; justify-content: center; text-align: center; background: #f8fafc; }
.ss-q1 { background: #f0fdfa; }
.ss-q2 { background: #f8fafc; }
.ss-q3 { background: #f8fafc; }
.ss-q4 { background: #f0fdfa; }
.qv { font-size: 9px; font-weight: 900; color: #0f172a; }
.ss-xh, .ss-xv { position: absolute; background: #94a3b8; z-index: 2; }
.ss-xh { left: 2.5mm; right: 2.5mm; top: 50%; height: 0.3mm; }
.ss-xv { top: 2.5mm; bottom: 2.5mm; left: 50%; width: 0.3mm; }
.ss-hlbl { position: absolute; font-size: 6.5px; font-weight: 800; color: #64748b; }
.ss-hlbl.n { top: 0; left: 50%; transform: translateX(-50%); }
.ss-hlbl.s { bottom: 0; left: 50%; transform: translateX(-50%); }
.ss-hlbl.e { right: 0; top: 50%; transform: translateY(-50%); }
.ss-hlbl.w { left: 0; top: 50%; transform: translateY(-50%); }
.ss-qinfo { font-size: 7.5px; color: #334155; line-height: 1.45; }
.ss-bal { margin-top: 1.5mm; }
.ss-bal-h { font-size: 7px; font-weight: 800; color: #475569; text-transform: uppercase; }
.ss-bal-bar { height: 2.4mm; border-radius: 1.2mm; background: #e2e8f0; overflow: hidden; margin-top: 0.6mm; }
.ss-bal-bar i { display: block; height: 100%; background: linear-gradient(to right, #5eead4, #0f766e); }
.ss-pills { display: flex; flex-wrap: wrap; gap: 1.2mm; margin-top: 1.5mm; }
.ss-pill, .lg-pill { display: inline-block; font-size: 6.8px; font-weight: 700; border-radius: 2mm; padding: 0.4mm 1.8mm; border: 1px solid #e2e8f0; color: #475569; background: #f8fafc; }
.lg-pill { font-size: 7px; }
.ss-pill.ok, .lg-pill.ok { color: #166534; background: #f0fdf4; border-color: #bbf7d0; }
.ss-pill.warn, .lg-pill.warn { color: #92400e; background: #fffbeb; border-color: #fcd34d; }
.ss-pill.bad, .lg-pill.bad { color: #991b1b; background: #fef2f2; border-color: #fecaca; }
.ss-pill.info, .lg-pill.info { color: #1e40af; background: #eff6ff; border-color: #bfdbfe; }
.ss-pill.neu { color: #475569; background: #f8fafc; border-color: #e2e8f0; }
.ss-qmini { display: grid; grid-template-columns: 1fr 1fr; gap: 1mm; margin-top: 1.5mm; }
.ss-qcell { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1mm 1.4mm; font-size: 7px; }
.ss-qcell .ql { display: block; color: #64748b; font-size: 6.5px; text-transform: uppercase; }
.ss-qcell .qn { display: block; font-size: 9px; font-weight: 800; color: #0f172a; }
.ss-qcell .qb { display: block; height: 1.2mm; border-radius: 0.6mm; background: #0f766e; margin-top: 0.5mm; }
.ss-qcell.soft { background: #fef2f2; border-color: #fecaca; }
.ss-qcell.full { background: #f0fdf4; border-color: #bbf7d0; }

/* ---- slice card of the single-scan panel ---- */
.ss-slice-hdr { display: flex; align-items: center; justify-content: space-between; gap: 2mm; padding: 1.2mm 2.5mm; background: #f8fafc; border-bottom: 1px solid #e2e8f0; }
.ss-slice-title { font-size: 9px; font-weight: 800; color: #0f172a; }
.ss-slice-chips { display: flex; gap: 1mm; flex-wrap: wrap; }
.ss-slice-note { font-size: 7px; color: #64748b; padding: 1mm 2.5mm 0; }
.ss-loc { display: flex; align-items: center; gap: 2mm; padding: 1mm 2.5mm; }
.ss-loc svg { width: 14mm; height: 14mm; flex: 0 0 auto; }
.ss-loc-txt { font-size: 7px; color: #475569; }
.ss-loc-name { font-weight: 800; color: #0f172a; font-size: 8px; }
.ss-loc-sub { color: #94a3b8; font-size: 6.5px; }
.ss-slice-body { display: grid; grid-template-columns: 1fr 1fr; gap: 2.5mm; padding: 2mm 2.5mm; }
.ss-slice-imgrow { display: grid; grid-template-columns: 1fr 1fr; gap: 1.5mm; }
.ss-slice-imgrow img { width: 100%; height: 40mm; object-fit: contain; border: 1px solid #e2e8f0; border-radius: 1mm; }
.ss-grp td { background: #f8fafc; color: #0f172a; font-size: 7px; font-weight: 800; text-transform: uppercase; letter-spacing: 0.3px; border-left: 1.2mm solid #94a3b8; }
.ss-grp-shape td { border-left-color: #0f766e; }
.ss-grp-asym td { border-left-color: #ea580c; }
.ss-grp-vol td { border-left-color: #2563eb; }
.smtbl.ss-clean td { border-bottom: 1px solid #f1f5f9; }
.smtbl.ss-clean td.ss-key { text-align: left; color: #334155; font-weight: 700; }
.smtbl.ss-clean .ss-unit { font-size: 6.5px; color: #94a3b8; margin-left: 0.6mm; font-weight: 400; }
.smtbl.ss-clean .ss-inline-chip { margin-left: 1mm; font-size: 6.2px; }
.smtbl tr.ss-hi-ok td { background: #f0fdf4; }
.smtbl tr.ss-hi-warn td { background: #fffbeb; }
.smtbl tr.ss-hi-bad td { background: #fef2f2; }

/* ---- follow-up pieces ---- */
.lg-timeline { display: flex; align-items: stretch; gap: 1.5mm; padding: 0 6mm; margin-bottom: 3mm; }
.lg-tl-item { flex: 1 1 0; min-width: 0; display: flex; align-items: flex-start; gap: 1.2mm; border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1.4mm 1.8mm; }
.lg-tl-dot { flex: 0 0 auto; width: 3mm; height: 3mm; border-radius: 50%; margin-top: 0.5mm; background: #94a3b8; }
.lg-tl-txt { min-width: 0; }
.lg-tl-lbl { display: block; font-size: 8px; font-weight: 800; color: #0f172a; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.lg-tl-sub { display: block; font-size: 7px; color: #64748b; }
.lg-tl-badge { display: inline-block; font-size: 6.2px; font-weight: 800; border-radius: 1mm; padding: 0.1mm 1.1mm; margin-top: 0.5mm; color: #475569; background: #f1f5f9; text-transform: uppercase; }
.lg-tl-badge.local { color: #1e40af; background: #eff6ff; }
.lg-tl-badge.bad { color: #991b1b; background: #fef2f2; }
.lg-tl-arrow { flex: 0 0 auto; align-self: center; color: #94a3b8; font-size: 11px; }
.lg-card-row { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2.5mm; padding: 0 6mm; margin-bottom: 3mm; }
.lg-card { border: 1px solid #e2e8f0; border-radius: 1mm; padding: 2mm 2.4mm; page-break-inside: avoid; break-inside: avoid; min-width: 0; }
.lg-card-title { font-size: 7.5px; font-weight: 800; color: #475569; text-transform: uppercase; letter-spacing: 0.3px; }
.lg-card-vals { display: flex; align-items: baseline; gap: 1.2mm; font-size: 13px; font-weight: 900; color: #0f172a; margin-top: 0.8mm; }
.lg-card-vals i { font-style: normal; font-size: 10px; color: #94a3b8; font-weight: 400; }
.lg-card-delta { font-size: 8px; font-weight: 800; margin-top: 0.6mm; color: #64748b; }
.lg-card-delta.pos { color: #dc2626; }
.lg-card-delta.neg { color: #16a34a; }
.lg-card-delta.neu { color: #64748b; }
.lg-card-delta.unc { color: #b45309; }
.lg-card-cls { margin-top: 0.8mm; }
.lg-card-mean { font-size: 7px; color: #64748b; margin-top: 0.6mm; }
.lg-caveat { margin: 0 6mm 2.5mm; font-size: 7.5px; color: #92400e; background: #fffbeb; border: 1px solid #fcd34d; border-radius: 1mm; padding: 1.5mm 2mm; }
.lg-disclaimer { margin: 2mm 6mm; font-size: 7px; color: #64748b; line-height: 1.45; }
.lg-decision { margin: 0 6mm 3mm; border-left: 1.8mm solid #16a34a; background: #f8fafc; padding: 2mm 3mm; font-size: 9px; color: #0f172a; page-break-inside: avoid; break-inside: avoid; }
.lg-decision.warn { border-left-color: #d97706; }
.lg-decision.bad { border-left-color: #dc2626; }
.lg-pills { display: flex; flex-wrap: wrap; gap: 1.2mm; margin-top: 1mm; }
.lg-block { margin: 0 6mm 3mm; page-break-inside: avoid; break-inside: avoid; }
.lg-block-h { font-size: 9px; font-weight: 800; color: #0f172a; border-left: 1mm solid #0f766e; padding-left: 1.8mm; margin-bottom: 1.5mm; text-transform: uppercase; }
.lg-scan-hdr { font-size: 8.5px; font-weight: 800; color: #0f172a; border-bottom: 1px solid #e2e8f0; padding-bottom: 0.8mm; margin-bottom: 1.2mm; }
.lg-views-row { display: grid; grid-template-columns: repeat(5, 1fr); gap: 2mm; margin-bottom: 2mm; }
.lg-views-row .mi img, .lg-views-row .mi-placeholder { height: 30mm; }
.lg-ovl { display: flex; border: 1px solid #e2e8f0; border-radius: 1mm; padding: 1mm; width: 62mm; height: 62mm; box-sizing: border-box; overflow: hidden; break-inside: avoid; page-break-inside: avoid; }
.lg-ovl svg { display: block; width: 60mm; height: 60mm; }
.lg-ovl-wide svg { width: 72mm; height: 72mm; }
.slice-body .lg-caveat { grid-column: 1 / -1; margin: 0; padding: 1mm 2mm; }
.slice-page .slice-card { margin-bottom: 2mm; }
.slice-page .slice-body { padding: 1.5mm 2.5mm; gap: 1.5mm 2.5mm; }
.lg-ovl img { width: 100%; height: 52mm; object-fit: contain; }
.lg-ovl-wide { grid-column: 1 / -1; width: 74mm; height: 74mm; }
.lg-ovl-wide img { height: 80mm; }
.lgtbl { font-size: 8px; }
.lgtbl th { background: #334155; color: #fff; font-size: 6.8px; text-transform: uppercase; padding: 1mm 1mm; text-align: right; }
.lgtbl th .lg-tl-badge { font-size: 5.6px; }
.lgtbl th:first-child { text-align: left; }
.lgtbl th .dot { display: inline-block; width: 2.2mm; height: 2.2mm; border-radius: 50%; margin-right: 0.8mm; vertical-align: middle; }
.lgtbl td { padding: 0.45mm 1mm; border-bottom: 1px solid #f1f5f9; text-align: right; white-space: nowrap; }
.lgtbl td:first-child { text-align: left; color: #475569; }
.lgtbl td.vv { font-weight: 800; color: #0f172a; }
.lgtbl td.vmuted { color: #94a3b8; }
.lg-alert { margin: 0 6mm 2.5mm; font-size: 8px; border-radius: 1mm; padding: 1.5mm 2mm; border: 1px solid #e2e8f0; background: #f8fafc; }
.lg-alert.bad { color: #991b1b; background: #fef2f2; border-color: #fecaca; }
.lg-alert.warn { color: #92400e; background: #fffbeb; border-color: #fcd34d; }
.cmp-tbl { font-size: 8px; }
.cmp-tbl th { background: #334155; color: #fff; font-size: 6.8px; text-transform: uppercase; padding: 1mm 1.5mm; text-align: left; }
.cmp-tbl td { padding: 0.9mm 1.5mm; border-bottom: 1px solid #f1f5f9; }
.cmp-tbl td.st { font-weight: 800; text-align: center; width: 14mm; }
.cmp-tbl tr.ok td.st { color: #16a34a; }
.cmp-tbl tr.bad td.st { color: #dc2626; }

/* ---- clinic logo on every printed page ---- */
.clinic-logo-stamp { position: fixed; right: 7mm; bottom: 5mm; text-align: right; z-index: 50; }
.clinic-logo-stamp img { max-width: 26mm; max-height: 12mm; object-fit: contain; margin-left: auto; }
.clinic-logo-name { font-size: 7px; font-weight: 700; color: #475569; text-align: right; }
)CSS";

} // namespace

// Hands out the constant itself, the only way to reach it from other source files because the
// unnamed namespace gives it internal linkage. Nothing is built or copied per call, so repeated or
// concurrent calls yield the same pointer, never null. The literal has static storage: the pointer
// stays valid for the whole run, and the caller must neither free it nor write through it. The
// text is bare CSS that starts with a line break and has no enclosing style element. It contains
// many percent signs, such as "width: 100%", so pass it to printf-like functions as an argument,
// not as the format.
const char* longitudinalReportCss() { return kLongitudinalReportCss; }

} // namespace cranialreport
