import QtQuick
import OrtivexLang 1.0

SettingsPanel {
    id: panel
    objectName: "settingsPanel_1"

    SettingsGroup { title: Lang.t("settings_scene_group") }
    CatalogRow { bridge: panel.bridge; rowId: "viewportDarkPlane" }
    SettingsGroup { title: Lang.t("settings_lighting_group") }
    CatalogRow { bridge: panel.bridge; rowId: "lightIntensity" }
    CatalogRow { bridge: panel.bridge; rowId: "fillLightRatio" }
    CatalogRow { bridge: panel.bridge; rowId: "warmth" }
    SettingsGroup { title: Lang.t("settings_material_group") }
    CatalogRow { bridge: panel.bridge; rowId: "ambient" }
    CatalogRow { bridge: panel.bridge; rowId: "diffuse" }
    CatalogRow { bridge: panel.bridge; rowId: "specular" }
    CatalogRow { bridge: panel.bridge; rowId: "specularPower" }
    SettingsGroup { title: Lang.t("settings_quality_group") }
    CatalogRow { bridge: panel.bridge; rowId: "ssaoEnabled" }
    CatalogRow { bridge: panel.bridge; rowId: "ssaoRadius" }
    CatalogRow { bridge: panel.bridge; rowId: "antiAliasing" }
    CatalogRow { bridge: panel.bridge; rowId: "forceSoftwareRender" }
}
