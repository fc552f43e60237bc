#pragma once

// The patient record moved down to the dialogs that enter it (ui may not
// include infrastructure); this path stays for the report code that names it.
#include "ui/dialogs/CranialPatientDemographics.h"
