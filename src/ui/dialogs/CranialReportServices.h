#pragma once

// What the cranial report dialogs need of the areas above ui, installed by
// the application at start-up (tests install their own): the patient
// registry's prefill, the report file-name pseudonymisation, the state of the
// background maximum-circumference scan, and the desktop's "open this file
// or folder". Main thread only.

#include "ui/dialogs/CranialPatientDemographics.h"

#include <QString>
#include <QUrl>

#include <functional>

class vtkPolyData;

namespace ortivex::ui {

struct CranialReportServices {
    /// The current patient of the patient registry (name, birth date, sex,
    /// physician, diagnosis) and the signed-in clinic's name; when not set,
    /// nobody is current and no clinic is signed in.
    std::function<CranialPatientDemographics()> registryPrefill;
    /// The report file name pseudonymised for the patient when anonymisation
    /// is on (the path unchanged otherwise). Must be set wherever reports are
    /// written; when not set the path stays as suggested.
    std::function<QString(const QString& path, const QString& patientName)> anonymiseFilePath;
    /// Whether the background maximum-circumference scan is still working on
    /// exactly this mesh; when not set, no scan is running.
    std::function<bool(vtkPolyData* mesh)> isMaxCircumferenceScanRunning;
    /// Opens a local file or folder with the desktop's default application;
    /// when not set, QDesktopServices::openUrl.
    std::function<bool(const QUrl& url)> openUrl;
};

/// The process-wide services (all empty until installed).
CranialReportServices& cranialReportServices();

/// The registry prefill, or an empty record when none is installed.
CranialPatientDemographics registryPrefillRecord();

/// The patient record accepted for the scan `scanKey` in this session (the
/// last one), else registryPrefillRecord(): every report of one scan opens
/// its patient form on what was typed for it before. An empty key has no
/// record of its own.
CranialPatientDemographics sessionPatientRecord(const QString& scanKey);
/// Keeps `record` as the one accepted for `scanKey` until the program ends
/// (in memory only); nothing for an empty key.
void rememberSessionPatientRecord(const QString& scanKey, const CranialPatientDemographics& record);

/// Opens `url` through the installed function or the desktop services.
bool openUrlOnDesktop(const QUrl& url);

} // namespace ortivex::ui
