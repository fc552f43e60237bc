import QtQuick
import OrtivexLang 1.0

SettingsPanel {
    id: panel
    objectName: "settingsPanel_4"

    // The cache size in GiB; negative until measured.
    property real cacheGb: -1
    function measureCache() {
        if (panel.bridge && typeof panel.bridge.meshCacheGb === "function")
            cacheGb = Number(panel.bridge.meshCacheGb())
    }
    Component.onCompleted: measureCache()

    SettingsGroup { title: Lang.t("settings_locations_group") }
    CatalogRow {
        id: project
        bridge: panel.bridge
        rowId: "projectRoot"
        tip: String(current || "") !== "" ? String(current) : Lang.t("st_datapanel_documents_ortivex_default")
        SettingsButton {
            objectName: "pickProjectRoot"
            text: Lang.t("settings_change")
            onClicked: {
                var chosen = panel.bridge.pickDirectory(project.title, String(project.current || ""))
                if (chosen && String(chosen) !== "")
                    panel.bridge.projectRoot = String(chosen)
            }
        }
    }
    CatalogRow { bridge: panel.bridge; rowId: "autosaveMinutes" }
    CatalogRow { bridge: panel.bridge; rowId: "exportFormat" }
    SettingsGroup { title: Lang.t("settings_cache_group") }
    CatalogRow {
        bridge: panel.bridge
        rowId: "clearMeshCache"
        objectName: "settingsRow_clearMeshCache"
        tip: panel.cacheGb < 0 ? "—" : (panel.cacheGb <= 0 ? Lang.t("st_datapanel_empty")
                                                          : Lang.num(panel.cacheGb, 2) + " GB")
        SettingsButton {
            objectName: "clearMeshCacheButton"
            text: Lang.t("settings_clear")
            onClicked: {
                panel.bridge.clearMeshCache()
                panel.measureCache()
            }
        }
    }
    CatalogRow { bridge: panel.bridge; rowId: "cacheLimitGb" }
}
