import QtQuick
import OrtivexLang 1.0

SettingsPanel {
    id: panel
    objectName: "settingsPanel_2"

    SettingsGroup { title: Lang.t("settings_nav_group") }
    CatalogRow { bridge: panel.bridge; rowId: "invertOrbitX" }
    CatalogRow { bridge: panel.bridge; rowId: "invertOrbitY" }
    CatalogRow { bridge: panel.bridge; rowId: "invertZoom" }
    CatalogRow { bridge: panel.bridge; rowId: "orbitSensitivity" }
    CatalogRow { bridge: panel.bridge; rowId: "zoomSensitivity" }
    CatalogRow { bridge: panel.bridge; rowId: "inputDevice" }
    SettingsGroup { title: Lang.t("settings_overlay_group") }
    CatalogRow { bridge: panel.bridge; rowId: "showNavCube" }
    CatalogRow { bridge: panel.bridge; rowId: "showCornerAxes" }
    CatalogRow { bridge: panel.bridge; rowId: "viewportCursor" }
    CatalogRow { bridge: panel.bridge; rowId: "showPerfHud" }
}
