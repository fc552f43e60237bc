#pragma once

#include "support/ModalScript.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"

#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

/// A ModalScript step that accepts the patient record dialog with `name` (sex
/// "Erkek", every other field blank), first keeping the name and the
/// assessment date the dialog was prefilled with where asked. Fails the test
/// when the modal dialog is another one.
inline ModalScript::Step acceptPatientRecord(
    const QString& name, QString* prefilledName = nullptr, QString* prefilledEvalDate = nullptr)
{
    return [name, prefilledName, prefilledEvalDate](QDialog& shown) {
        auto* dialog = qobject_cast<CranialPatientRecordDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        if (prefilledName)
            *prefilledName = dialog->prefillFullName();
        if (prefilledEvalDate)
            *prefilledEvalDate = dialog->prefillEvalDate();
        dialog->doAccept(name, QString(), QStringLiteral("Erkek"), QString(), QString(), QString(), QString(),
            QString(), QString());
    };
}

} // namespace testsupport
