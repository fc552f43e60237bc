/*
 * Keeps the helmet design's results in one mutex-guarded state and decides which of them survive
 * when an earlier step runs again. Step results come in through the setters; those that change a
 * design result pass through clearSignOff, which raises the revision and withdraws the approval,
 * and refreshSeatSummary then brings the displayed figures in line with the fit. The helpers that
 * take a HelmetSessionState reference lock nothing, because the setters call them with the mutex
 * already held. The baseline head lives beside the session in a slot of its own.
 */
#include "tools/helmet/HelmetSession.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <sstream>

// The band lets a slight negative clearance pass: with the limit at -0.15, a minimum of -0.10 mm
// can be clean and -0.20 mm cannot. A fit that has not run is not clean, whatever figures the
// report holds.
bool helmetFitIsClean(const HelmetSessionState& s)
{
    if (!s.fitRun || !s.fit.valid || s.fit.collisionCount != 0 || s.fit.minClearanceMm < kHelmetFitNoiseBandMm)
        return false;
    // A single finding of severity 2 blocks the fit; other severities do not, and an empty list
    // passes.
    return std::none_of(s.fit.findings.begin(), s.fit.findings.end(),
        [](const helmet::validation::FitFinding& f) { return f.severity == 2; });
}

namespace {

// Drops shell, rail figures and fit together. The step flags are left to the caller, and
// refreshSeatSummary has to follow, or the seat would still show the old fit.
void clearDownstream(HelmetSessionState& s)
{
    s.shell = {};
    s.railMeasured = false;
    s.rail = {};
    s.fitRun = false;
    s.fit = {};
}

// Raising the revision is what makes hasUnexportedHelmetChanges see a pending change. The whole
// checklist is wiped, so a setter that derives the fit tick must do it after this call. The
// approval note stays.
void clearSignOff(HelmetSessionState& s)
{
    ++s.revision;
    s.orthotistApproved = false;
    s.approverName.clear();
    s.approvedAt.clear();
    s.checklist = {};
}

/// A shell that is not built cannot be watertight, clear, assessed or checked.
HelmetShellCheck storedShell(const HelmetShellCheck& c)
{
    // Starting from a full copy keeps the measured figures of a failed shell; only the verdicts
    // are lowered.
    HelmetShellCheck out = c;
    if (!c.ok) {
        out.watertight = false;
        out.noCompression = false;
        out.minWallOk = false;
        out.donningAssessed = false;
        out.donningOpen = false;
        out.volumeChecked = false;
    }
    return out;
}

struct BaselineHeadSlot {
    std::mutex mutex;
    vtkSmartPointer<vtkPolyData> head;
};

// The slot is created on first use, and the language makes that first call thread-safe.
BaselineHeadSlot& baselineSlot()
{
    static BaselineHeadSlot slot;
    return slot;
}

} // namespace

HelmetSession& HelmetSession::instance()
{
    static HelmetSession session;
    return session;
}

HelmetSessionState HelmetSession::snapshot() const
{
    // The copy is complete before the lock is released. Two calls may see different states, so
    // values that must agree belong in one snapshot.
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void HelmetSession::replaceState(const HelmetSessionState& state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void HelmetSession::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Revision and exported revision both return to 0, so nothing counts as unexported. The log
    // line has to come after, since the assignment empties the log.
    state_ = HelmetSessionState {};
    state_.log.push_back(isoLocalTimestamp() + "  Oturum sıfırlandı");
}

// Stores the numbers only; results, revision and approval stay as they are.
void HelmetSession::setDesignParameters(const HelmetDesignParameters& params)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.params = params;
}

HelmetPipelineState HelmetSession::capturePipelineState() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {state_.params, state_.zonesApplied, state_.linerApplied, state_.shellInnerApplied, state_.shell,
        state_.fitRun, state_.fit};
}

// The revision moves forward here, not back, so restored results count as a new change and need a
// new approval.
void HelmetSession::restorePipelineState(const HelmetPipelineState& p)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.params = p.params;
    state_.zonesApplied = p.zonesApplied;
    state_.linerApplied = p.linerApplied;
    state_.shellInnerApplied = p.shellInnerApplied;
    state_.shell = p.shell;
    state_.fitRun = p.fitRun;
    state_.fit = p.fit;
    state_.railMeasured = false;
    clearSignOff(state_);
    refreshSeatSummary(state_);
}

void HelmetSession::setScanAssessment(const CranialShapeAssessment& assessment)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.scanAssessment = assessment;
}

void HelmetSession::setTargetAssessment(const CranialShapeAssessment& assessment)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.targetAssessment = assessment;
}

void HelmetSession::setTargetResult(bool present, bool watertight, const std::string& via, double confidence)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.targetPresent = present;
    state_.targetConfidence = present ? confidence : 0.0;
    state_.targetWatertight = present && watertight;
    // A given name wins even without a target; an empty one becomes "Unknown" with a target and
    // "None" without.
    state_.targetVia = !via.empty() ? via : (present ? "Unknown" : "None");
    state_.zonesApplied = false;
    state_.linerApplied = false;
    state_.shellInnerApplied = false;
    if (!present)
        state_.targetAssessment = {};
    clearDownstream(state_);
    clearSignOff(state_);
    refreshSeatSummary(state_);
}

void HelmetSession::setTargetCommitted(bool committed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.targetCommitted = committed;
}

// Liner and inner shell were made from the old zones, so they fall whether the zones are applied
// or withdrawn.
void HelmetSession::setZonesApplied(bool applied)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.zonesApplied = applied;
    state_.linerApplied = false;
    state_.shellInnerApplied = false;
    clearDownstream(state_);
    clearSignOff(state_);
    refreshSeatSummary(state_);
}

void HelmetSession::setInnerSurfaces(bool liner, bool shellInner, int /*concaveClampedCount*/)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.linerApplied = liner;
    state_.shellInnerApplied = shellInner;
    // Either surface implies the zones step. With both false the zones flag keeps its value, so
    // undoing the offset does not undo the zones.
    if (liner || shellInner)
        state_.zonesApplied = true;
    clearDownstream(state_);
    clearSignOff(state_);
    refreshSeatSummary(state_);
}

void HelmetSession::setShellBuilt(bool built)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.shell = {};
    state_.railMeasured = false;
    state_.rail = {};
    // Set after the shell was emptied, so a shell marked built here still has its verdicts false
    // until setShellResult delivers them.
    state_.shell.ok = built;
    clearSignOff(state_);
}

void HelmetSession::setShellResult(const HelmetShellCheck& check)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.shell = storedShell(check);
    clearSignOff(state_);
}

void HelmetSession::setRailMeasurement(
    const HelmetShellCheck& shell, const HelmetRailFigures& rail, const helmet::validation::FitReport& fit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.shell = storedShell(shell);
    // A failed shell leaves the rail unmeasured, although its figures and fit are stored.
    state_.railMeasured = shell.ok;
    state_.rail = rail;
    state_.fit = fit;
    state_.fitRun = true;
    clearSignOff(state_);
    refreshSeatSummary(state_);
    // Must follow clearSignOff, which has just wiped the checklist.
    state_.checklist.fit = helmetFitIsClean(state_);
}

bool HelmetSession::invalidateRailMeasurement()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!state_.railMeasured)
        return false;
    clearDownstream(state_);
    clearSignOff(state_);
    refreshSeatSummary(state_);
    return true;
}

void HelmetSession::setFitValidation(const helmet::validation::FitReport& fit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.fit = fit;
    state_.fitRun = true;
    clearSignOff(state_);
    refreshSeatSummary(state_);
    state_.checklist.fit = helmetFitIsClean(state_);
}

// Repeating the current decision replaces the note only: approving twice keeps the first approver
// and time.
void HelmetSession::setOrthotistApproval(bool approved, const std::string& note, const std::string& approverName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.approvalNote = note;
    if (approved == state_.orthotistApproved)
        return;
    state_.orthotistApproved = approved;
    if (approved) {
        state_.approverName = approverName;
        state_.approvedAt = isoLocalTimestamp();
    } else {
        state_.approverName.clear();
        state_.approvedAt.clear();
    }
}

void HelmetSession::setExportChecklist(bool align, bool metrics, bool target, bool zones, bool /*fit*/, bool parentInfo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.checklist.align = align;
    state_.checklist.metrics = metrics;
    state_.checklist.target = target;
    state_.checklist.zones = zones;
    state_.checklist.parentInfo = parentInfo;
    state_.checklist.fit = helmetFitIsClean(state_);
}

void HelmetSession::setSynostosisScreening(const SynostosisScreening& screening)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.synostosis = screening;
}

void HelmetSession::setSutureConfirmation(bool confirmed, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.suturesConfirmed = confirmed;
    state_.sutureConfirmedBy = confirmed ? name : std::string();
}

void HelmetSession::appendLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_.log.push_back(isoLocalTimestamp() + "  " + text);
}

void HelmetSession::markExported()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Any later clearSignOff moves the revision past this mark, for example 7 against an exported
    // 6.
    state_.exportedRevision = state_.revision;
}

// The revision and approval are untouched, so recording the written file does not make the export
// look outdated.
void HelmetSession::setExportedProduct(const mesh::ProductMeshCheckResult& check)
{
    std::lock_guard<std::mutex> lock(mutex_);
    recordProductCheck(check, state_.shell, state_.rail);
}

void recordProductCheck(
    const mesh::ProductMeshCheckResult& check, HelmetShellCheck& shell, HelmetRailFigures& rail)
{
    shell.watertight = mesh::isProductSolid(check);
    rail.partsCount = check.parts;
    rail.smallPartsCount = check.smallParts;
    rail.triangleCount = check.triangles;
    rail.product = check;
}

// Takes the session's mutex through snapshot(); the mutex is not recursive, so code already
// holding it must not call this.
std::string currentHelmetTargetLayer()
{
    return HelmetSession::instance().snapshot().targetCommitted ? "default" : "helmetTarget";
}

std::string isoLocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r fills the caller's buffer instead of a shared static one, so concurrent log
    // lines cannot overwrite each other's time.
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

void refreshSeatSummary(HelmetSessionState& s)
{
    s.seat.available = s.fitRun;
    s.seat.minClearanceMm = s.fit.minClearanceMm;
    s.seat.medianClearanceMm = s.fit.medianClearanceMm;
    s.seat.deepestMm = s.fit.deepestMm;
    s.seat.collisionCount = s.fit.collisionCount;
    // Without a fit the text is emptied, so no sentence about an earlier design remains.
    if (!s.fitRun) {
        s.seatSummary.clear();
        return;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    // The order matters: an invalid report is named before its figures are used, and a collision
    // before a low clearance. The area is turned from mm² into cm², so 250 mm² prints as 2.50.
    if (!s.fit.valid)
        text << "Oturma kontrolü geçersiz";
    else if (s.fit.collisionCount > 0)
        text << "Gömülme: " << s.fit.collisionAreaMm2 / 100.0 << " cm², en derin " << s.fit.deepestMm << " mm";
    else if (s.fit.minClearanceMm < kHelmetFitNoiseBandMm)
        text << "En küçük boşluk gürültü bandı altında: " << s.fit.minClearanceMm << " mm";
    else
        text << "Oturma temiz — min " << s.fit.minClearanceMm << " mm, medyan " << s.fit.medianClearanceMm << " mm";
    s.seatSummary = text.str();
}

// Without a target there is nothing to lose, so the revision is not compared.
bool hasUnexportedHelmetChanges(const HelmetSessionState& state)
{
    return state.targetPresent && state.revision != state.exportedRevision;
}

void setHelmetBaselineHead(vtkSmartPointer<vtkPolyData> head)
{
    auto& slot = baselineSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.head = std::move(head);
}

void clearHelmetBaselineHead()
{
    auto& slot = baselineSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.head = nullptr;
}

vtkSmartPointer<vtkPolyData> helmetBaselineHead()
{
    auto& slot = baselineSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // The caller shares the same poly data, and its reference keeps the head alive after the slot
    // is cleared.
    return slot.head;
}
