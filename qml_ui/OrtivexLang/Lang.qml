pragma Singleton
import QtQuick
import OrtivexBridge 1.0

// Texts, units and number display of the QML side.
//
// The translation table is read once when the singleton is completed: from
// the context property "translationsData", else from "_langBridge", else from
// the QmlBridge singleton (pages in engines of their own see only the context
// properties their host sets). The language and the measurement unit follow
// the same bridge live; every text of the current language has its unit
// placeholders filled as the C++ side does. A missing table, language or key
// gives an empty text, never the key.
QtObject {
    id: lang

    readonly property var _bridge: typeof _langBridge !== "undefined" ? _langBridge : QmlBridge

    property var _data: ({})
    readonly property string _lang: _bridge ? _bridge.language : ""
    readonly property string _unit: (_bridge && _bridge.measurementUnit === "in") ? "in" : "mm"
    readonly property var _s: _filledTable(_data, _lang, _unit)

    readonly property string decimalSeparator: (_lang === "tr" || _lang === "it") ? "," : "."
    readonly property string patientIdKind: _lang === "tr" ? "tc" : (_lang === "it" ? "cf" : "free")
    readonly property int patientIdMaxLength: patientIdKind === "tc" ? 11 : (patientIdKind === "cf" ? 16 : 32)
    readonly property var patientIdInputPattern: patientIdKind === "tc" ? /^[0-9]*$/
                                               : (patientIdKind === "cf" ? /^[A-Za-z0-9]*$/ : /^.*$/)

    Component.onCompleted: _data = _loadTable()

    function _hasLanguages(table) {
        return !!table && typeof table === "object" && Object.keys(table).length > 0
    }

    function _loadTable() {
        if (typeof translationsData !== "undefined" && _hasLanguages(translationsData))
            return translationsData
        if (typeof _langBridge !== "undefined" && _langBridge && _hasLanguages(_langBridge.translations))
            return _langBridge.translations
        if (typeof QmlBridge !== "undefined" && QmlBridge && _hasLanguages(QmlBridge.translations))
            return QmlBridge.translations
        console.error("Lang: translations yüklenemedi — translationsData ve QmlBridge.translations ikisi de boş")
        return ({})
    }

    // ---- unit filling ----

    function _fillValue(kind, literal, inch) {
        var centimetres = kind.indexOf("lencm") === 0
        var bare = kind.charAt(kind.length - 1) === "v"
        var value = literal
        var unit = centimetres ? "cm" : "mm"
        if (inch) {
            var parsed = parseFloat(literal.replace(",", "."))
            var inches = centimetres ? parsed * 10 / 25.4 : parsed / 25.4
            var magnitude = Math.abs(inches)
            value = inches.toFixed(magnitude > 0 && magnitude < 0.1 ? 3 : 2)
            if (literal.indexOf(",") >= 0)
                value = value.replace(".", ",")
            unit = "in"
        }
        return bare ? value : value + " " + unit
    }

    function _fillUnits(text, inch) {
        if (typeof text !== "string" || text.indexOf("{") < 0)
            return text
        text = text.split("{mm2}").join(inch ? "in\u00b2" : "mm\u00b2")
        text = text.split("{cm2}").join(inch ? "in\u00b2" : "cm\u00b2")
        text = text.split("{cm3}").join(inch ? "in\u00b3" : "cm\u00b3")
        text = text.split("{mm}").join(inch ? "in" : "mm")
        text = text.split("{cm}").join(inch ? "in" : "cm")
        return text.replace(/\{(lencmv|lencm|lenv|len):(-?\d+(?:[.,]\d+)?)\}/g, function(match, kind, literal) {
            return lang._fillValue(kind, literal, inch)
        })
    }

    function _filledTable(table, language, unit) {
        var source = (table && table[language]) ? table[language] : ({})
        var inch = unit === "in"
        var filled = {}
        for (var key in source)
            filled[key] = _fillUnits(source[key], inch)
        return filled
    }

    // ---- texts, numbers and lengths ----

    // The text of `key` in the current language; empty when it has none.
    function t(key) {
        var text = _s[key]
        return text ? text : ""
    }

    // `value` with `decimals` decimals (1 when not given) and the language's
    // decimal separator; no thousands separator. For display only.
    function num(value, decimals) {
        var places = decimals === undefined ? 1 : Math.max(0, Math.min(20, Math.floor(decimals)))
        var text = Number(value).toFixed(places)
        return decimalSeparator === "." ? text : text.replace(".", decimalSeparator)
    }

    function lenSuffix() {
        return _unit === "in" ? "in" : "mm"
    }

    // A length held in millimetres, shown in the current unit (inches get at
    // least two decimals).
    function lenValue(mm, decimals) {
        var places = decimals === undefined ? 1 : decimals
        return _unit === "in" ? num(mm / 25.4, Math.max(2, places)) : num(mm, places)
    }

    function lenText(mm, decimals) {
        return lenValue(mm, decimals) + " " + lenSuffix()
    }

    // A value shown in the current unit back to millimetres (what sliders hold).
    function lenToMm(shown) {
        return _unit === "in" ? shown * 25.4 : shown
    }

    // ---- patient identity numbers (rules of the bridge) ----

    function normalizePatientId(text) {
        return (_bridge && typeof _bridge.normalizePatientId === "function")
               ? _bridge.normalizePatientId(_lang, text) : text
    }

    function isValidPatientId(text) {
        return (_bridge && typeof _bridge.isValidPatientId === "function")
               ? _bridge.isValidPatientId(_lang, text) : false
    }

    // True only for an entry of full length that is not valid, so the
    // warning appears once the number is complete.
    function patientIdShowInvalid(text) {
        var entry = text === undefined || text === null ? "" : String(text)
        return patientIdKind !== "free" && entry.length === patientIdMaxLength && !isValidPatientId(entry)
    }

    // ---- declared texts ----

    readonly property string sign_in: _s["sign_in"] || ""
    readonly property string username_placeholder: _s["username_placeholder"] || ""
    readonly property string password_placeholder: _s["password_placeholder"] || ""
    readonly property string hide: _s["hide"] || ""
    readonly property string show: _s["show"] || ""
    readonly property string remember_me: _s["remember_me"] || ""
    readonly property string forgot_password: _s["forgot_password"] || ""
    readonly property string no_account: _s["no_account"] || ""
    readonly property string sign_up: _s["sign_up"] || ""
    readonly property string error_enter_username: _s["error_enter_username"] || ""
    readonly property string error_enter_password: _s["error_enter_password"] || ""
    readonly property string version_gate_title: _s["version_gate_title"] || ""
    readonly property string version_gate_message: _s["version_gate_message"] || ""
    readonly property string version_gate_download: _s["version_gate_download"] || ""
    readonly property string version_gate_quit: _s["version_gate_quit"] || ""
    readonly property string version_gate_login_blocked: _s["version_gate_login_blocked"] || ""
    readonly property string version_gate_message_auto: _s["version_gate_message_auto"] || ""
    readonly property string version_gate_update_now: _s["version_gate_update_now"] || ""
    readonly property string version_gate_starting: _s["version_gate_starting"] || ""
    readonly property string add_new_patient: _s["add_new_patient"] || ""
    readonly property string edit_patient: _s["edit_patient"] || ""
    readonly property string general_info: _s["general_info"] || ""
    readonly property string diseases: _s["diseases"] || ""
    readonly property string patient_name_label: _s["patient_name_label"] || ""
    readonly property string patient_name_placeholder: _s["patient_name_placeholder"] || ""
    readonly property string id_number: _s["id_number"] || ""
    readonly property string disease_required_info: _s["disease_required_info"] || ""
    readonly property string select_disease: _s["select_disease"] || ""
    readonly property string add: _s["add"] || ""
    readonly property string attached_diseases: _s["attached_diseases"] || ""
    readonly property string no_diseases_added: _s["no_diseases_added"] || ""
    readonly property string disease_already_added: _s["disease_already_added"] || ""
    readonly property string delete_: _s["delete"] || ""
    readonly property string cancel: _s["cancel"] || ""
    readonly property string confirm: _s["confirm"] || ""
    readonly property string saving: _s["saving"] || ""
    readonly property string create: _s["create"] || ""
    readonly property string update: _s["update"] || ""
    readonly property string delete_patient: _s["delete_patient"] || ""
    readonly property string delete_confirm_message: _s["delete_confirm_message"] || ""
    readonly property string yes_delete: _s["yes_delete"] || ""
    readonly property string patient_notes: _s["patient_notes"] || ""
    readonly property string loading: _s["loading"] || ""
    readonly property string save: _s["save"] || ""
    readonly property string notes_placeholder: _s["notes_placeholder"] || ""
    readonly property string undo: _s["undo"] || ""
    readonly property string redo: _s["redo"] || ""
    readonly property string toolbar_back: _s["toolbar_back"] || ""
    readonly property string toolbar_back_tip: _s["toolbar_back_tip"] || ""
    readonly property string toolbar_undo: _s["toolbar_undo"] || ""
    readonly property string toolbar_undo_tip: _s["toolbar_undo_tip"] || ""
    readonly property string toolbar_redo: _s["toolbar_redo"] || ""
    readonly property string toolbar_redo_tip: _s["toolbar_redo_tip"] || ""
    readonly property string toolbar_angle: _s["toolbar_angle"] || ""
    readonly property string toolbar_angle_tip: _s["toolbar_angle_tip"] || ""
    readonly property string toolbar_distance: _s["toolbar_distance"] || ""
    readonly property string toolbar_distance_tip: _s["toolbar_distance_tip"] || ""
    readonly property string toolbar_perimeter: _s["toolbar_perimeter"] || ""
    readonly property string toolbar_perimeter_tip: _s["toolbar_perimeter_tip"] || ""
    readonly property string toolbar_volume: _s["toolbar_volume"] || ""
    readonly property string toolbar_volume_tip: _s["toolbar_volume_tip"] || ""
    readonly property string toolbar_smooth: _s["toolbar_smooth"] || ""
    readonly property string toolbar_smooth_tip: _s["toolbar_smooth_tip"] || ""
    readonly property string toolbar_density: _s["toolbar_density"] || ""
    readonly property string toolbar_density_tip: _s["toolbar_density_tip"] || ""
    readonly property string toolbar_inflate: _s["toolbar_inflate"] || ""
    readonly property string toolbar_inflate_tip: _s["toolbar_inflate_tip"] || ""
    readonly property string toolbar_cleanup: _s["toolbar_cleanup"] || ""
    readonly property string toolbar_cleanup_tip: _s["toolbar_cleanup_tip"] || ""
    readonly property string toolbar_hand_preview: _s["toolbar_hand_preview"] || ""
    readonly property string toolbar_hand_preview_tip: _s["toolbar_hand_preview_tip"] || ""
    readonly property string toolbar_settings: _s["toolbar_settings"] || ""
    readonly property string toolbar_settings_tip: _s["toolbar_settings_tip"] || ""
    readonly property string settings_title: _s["settings_title"] || ""
    readonly property string settings_appearance: _s["settings_appearance"] || ""
    readonly property string settings_language: _s["settings_language"] || ""
    readonly property string settings_language_tr: _s["settings_language_tr"] || ""
    readonly property string settings_language_en: _s["settings_language_en"] || ""
    readonly property string settings_language_it: _s["settings_language_it"] || ""
    readonly property string settings_dark_mode: _s["settings_dark_mode"] || ""
    readonly property string settings_dark_mode_tip: _s["settings_dark_mode_tip"] || ""
    readonly property string settings_viewport_plane: _s["settings_viewport_plane"] || ""
    readonly property string settings_viewport_plane_tip: _s["settings_viewport_plane_tip"] || ""
    readonly property string settings_viewport_dark: _s["settings_viewport_dark"] || ""
    readonly property string settings_viewport_light: _s["settings_viewport_light"] || ""
    readonly property string settings_desktop: _s["settings_desktop"] || ""
    readonly property string settings_invert_orbit_x: _s["settings_invert_orbit_x"] || ""
    readonly property string settings_invert_orbit_y: _s["settings_invert_orbit_y"] || ""
    readonly property string settings_invert_zoom: _s["settings_invert_zoom"] || ""
    readonly property string settings_nav_cube: _s["settings_nav_cube"] || ""
    readonly property string settings_corner_axes: _s["settings_corner_axes"] || ""
    readonly property string settings_cursor: _s["settings_cursor"] || ""
    readonly property string settings_cursor_arrow: _s["settings_cursor_arrow"] || ""
    readonly property string settings_cursor_hand: _s["settings_cursor_hand"] || ""
    readonly property string settings_cursor_cross: _s["settings_cursor_cross"] || ""
    readonly property string settings_clinical: _s["settings_clinical"] || ""
    readonly property string settings_clinic_name: _s["settings_clinic_name"] || ""
    readonly property string settings_clinic_logo: _s["settings_clinic_logo"] || ""
    readonly property string settings_clinic_logo_pick: _s["settings_clinic_logo_pick"] || ""
    readonly property string settings_clinic_logo_clear: _s["settings_clinic_logo_clear"] || ""
    readonly property string settings_clinic_logo_none: _s["settings_clinic_logo_none"] || ""
    readonly property string settings_legal: _s["settings_legal"] || ""
    readonly property string settings_qt_notice: _s["settings_qt_notice"] || ""
    readonly property string settings_vtk_notice: _s["settings_vtk_notice"] || ""
    readonly property string settings_qt_more: _s["settings_qt_more"] || ""
    readonly property string settings_version: _s["settings_version"] || ""
    readonly property string settings_close: _s["settings_close"] || ""
    readonly property string settings_preview: _s["settings_preview"] || ""
    readonly property string settings_preview_hint: _s["settings_preview_hint"] || ""
    readonly property string settings_preview_drag: _s["settings_preview_drag"] || ""
    readonly property string settings_preview_report: _s["settings_preview_report"] || ""
    readonly property string settings_panel_appearance: _s["settings_panel_appearance"] || ""
    readonly property string settings_panel_desktop: _s["settings_panel_desktop"] || ""
    readonly property string settings_panel_clinical: _s["settings_panel_clinical"] || ""
    readonly property string settings_panel_legal: _s["settings_panel_legal"] || ""
    readonly property string settings_search_placeholder: _s["settings_search_placeholder"] || ""
    readonly property string settings_search_empty: _s["settings_search_empty"] || ""
    readonly property string settings_group_app: _s["settings_group_app"] || ""
    readonly property string settings_group_clinic: _s["settings_group_clinic"] || ""
    readonly property string settings_group_system: _s["settings_group_system"] || ""
    readonly property string settings_panel_rendering: _s["settings_panel_rendering"] || ""
    readonly property string settings_panel_interaction: _s["settings_panel_interaction"] || ""
    readonly property string settings_panel_data: _s["settings_panel_data"] || ""
    readonly property string settings_panel_account: _s["settings_panel_account"] || ""
    readonly property string settings_panel_updates: _s["settings_panel_updates"] || ""
    readonly property string settings_changed: _s["settings_changed"] || ""
    readonly property string settings_changed_title: _s["settings_changed_title"] || ""
    readonly property string settings_changed_empty: _s["settings_changed_empty"] || ""
    readonly property string settings_reset_all: _s["settings_reset_all"] || ""
    readonly property string settings_reset_confirm: _s["settings_reset_confirm"] || ""
    readonly property string settings_undo: _s["settings_undo"] || ""
    readonly property string settings_saved: _s["settings_saved"] || ""
    readonly property string settings_done: _s["settings_done"] || ""
    readonly property string settings_soon: _s["settings_soon"] || ""
    readonly property string settings_new: _s["settings_new"] || ""
    readonly property string settings_unavailable_tip: _s["settings_unavailable_tip"] || ""
    readonly property string settings_restart_required: _s["settings_restart_required"] || ""
    readonly property string settings_theme: _s["settings_theme"] || ""
    readonly property string settings_theme_tip: _s["settings_theme_tip"] || ""
    readonly property string settings_accent: _s["settings_accent"] || ""
    readonly property string settings_accent_tip: _s["settings_accent_tip"] || ""
    readonly property string settings_accent_blue: _s["settings_accent_blue"] || ""
    readonly property string settings_accent_violet: _s["settings_accent_violet"] || ""
    readonly property string settings_accent_teal: _s["settings_accent_teal"] || ""
    readonly property string settings_accent_amber: _s["settings_accent_amber"] || ""
    readonly property string settings_accent_rose: _s["settings_accent_rose"] || ""
    readonly property string settings_density: _s["settings_density"] || ""
    readonly property string settings_density_tip: _s["settings_density_tip"] || ""
    readonly property string settings_density_comfy: _s["settings_density_comfy"] || ""
    readonly property string settings_density_compact: _s["settings_density_compact"] || ""
    readonly property string settings_ui_scale: _s["settings_ui_scale"] || ""
    readonly property string settings_ui_scale_tip: _s["settings_ui_scale_tip"] || ""
    readonly property string settings_ui_scale_restart: _s["settings_ui_scale_restart"] || ""
    readonly property string settings_reduce_motion: _s["settings_reduce_motion"] || ""
    readonly property string settings_reduce_motion_tip: _s["settings_reduce_motion_tip"] || ""
    readonly property string settings_scene_group: _s["settings_scene_group"] || ""
    readonly property string settings_lighting_group: _s["settings_lighting_group"] || ""
    readonly property string settings_material_group: _s["settings_material_group"] || ""
    readonly property string settings_quality_group: _s["settings_quality_group"] || ""
    readonly property string settings_light_intensity: _s["settings_light_intensity"] || ""
    readonly property string settings_fill_ratio: _s["settings_fill_ratio"] || ""
    readonly property string settings_warmth: _s["settings_warmth"] || ""
    readonly property string settings_ambient: _s["settings_ambient"] || ""
    readonly property string settings_diffuse: _s["settings_diffuse"] || ""
    readonly property string settings_specular: _s["settings_specular"] || ""
    readonly property string settings_specular_power: _s["settings_specular_power"] || ""
    readonly property string settings_ssao: _s["settings_ssao"] || ""
    readonly property string settings_ssao_tip: _s["settings_ssao_tip"] || ""
    readonly property string settings_ssao_radius: _s["settings_ssao_radius"] || ""
    readonly property string settings_antialias: _s["settings_antialias"] || ""
    readonly property string settings_antialias_off: _s["settings_antialias_off"] || ""
    readonly property string settings_antialias_fxaa: _s["settings_antialias_fxaa"] || ""
    readonly property string settings_software_render: _s["settings_software_render"] || ""
    readonly property string settings_software_render_tip: _s["settings_software_render_tip"] || ""
    readonly property string settings_nav_group: _s["settings_nav_group"] || ""
    readonly property string settings_overlay_group: _s["settings_overlay_group"] || ""
    readonly property string settings_orbit_sensitivity: _s["settings_orbit_sensitivity"] || ""
    readonly property string settings_orbit_sensitivity_tip: _s["settings_orbit_sensitivity_tip"] || ""
    readonly property string settings_zoom_speed: _s["settings_zoom_speed"] || ""
    readonly property string settings_input_device: _s["settings_input_device"] || ""
    readonly property string settings_input_mouse: _s["settings_input_mouse"] || ""
    readonly property string settings_input_trackpad: _s["settings_input_trackpad"] || ""
    readonly property string settings_perf_hud: _s["settings_perf_hud"] || ""
    readonly property string settings_identity_group: _s["settings_identity_group"] || ""
    readonly property string settings_measurement_group: _s["settings_measurement_group"] || ""
    readonly property string settings_clinician: _s["settings_clinician"] || ""
    readonly property string settings_clinician_ph: _s["settings_clinician_ph"] || ""
    readonly property string settings_units: _s["settings_units"] || ""
    readonly property string settings_units_tip: _s["settings_units_tip"] || ""
    readonly property string settings_units_mm: _s["settings_units_mm"] || ""
    readonly property string settings_units_in: _s["settings_units_in"] || ""
    readonly property string settings_report_template: _s["settings_report_template"] || ""
    readonly property string settings_anonymise: _s["settings_anonymise"] || ""
    readonly property string settings_locations_group: _s["settings_locations_group"] || ""
    readonly property string settings_cache_group: _s["settings_cache_group"] || ""
    readonly property string settings_project_folder: _s["settings_project_folder"] || ""
    readonly property string settings_change: _s["settings_change"] || ""
    readonly property string settings_autosave: _s["settings_autosave"] || ""
    readonly property string settings_autosave_off: _s["settings_autosave_off"] || ""
    readonly property string settings_mesh_cache: _s["settings_mesh_cache"] || ""
    readonly property string settings_clear: _s["settings_clear"] || ""
    readonly property string settings_cache_limit: _s["settings_cache_limit"] || ""
    readonly property string settings_export_default: _s["settings_export_default"] || ""
    readonly property string settings_session_group: _s["settings_session_group"] || ""
    readonly property string settings_sync_group: _s["settings_sync_group"] || ""
    readonly property string settings_signed_in: _s["settings_signed_in"] || ""
    readonly property string settings_sign_out: _s["settings_sign_out"] || ""
    readonly property string settings_workspace: _s["settings_workspace"] || ""
    readonly property string settings_sync_projects: _s["settings_sync_projects"] || ""
    readonly property string settings_offline_mode: _s["settings_offline_mode"] || ""
    readonly property string settings_update_group: _s["settings_update_group"] || ""
    readonly property string settings_diag_group: _s["settings_diag_group"] || ""
    readonly property string settings_onboarding_group: _s["settings_onboarding_group"] || ""
    readonly property string settings_check_on_launch: _s["settings_check_on_launch"] || ""
    readonly property string settings_check_now: _s["settings_check_now"] || ""
    readonly property string settings_repair_install: _s["settings_repair_install"] || ""
    readonly property string settings_repair_install_tip: _s["settings_repair_install_tip"] || ""
    readonly property string settings_update_channel: _s["settings_update_channel"] || ""
    readonly property string settings_channel_stable: _s["settings_channel_stable"] || ""
    readonly property string settings_channel_beta: _s["settings_channel_beta"] || ""
    readonly property string settings_log_level: _s["settings_log_level"] || ""
    readonly property string settings_log_warn: _s["settings_log_warn"] || ""
    readonly property string settings_log_info: _s["settings_log_info"] || ""
    readonly property string settings_log_debug: _s["settings_log_debug"] || ""
    readonly property string settings_open_log_folder: _s["settings_open_log_folder"] || ""
    readonly property string settings_support_bundle: _s["settings_support_bundle"] || ""
    readonly property string settings_create: _s["settings_create"] || ""
    readonly property string settings_tours: _s["settings_tours"] || ""
    readonly property string settings_tours_tip: _s["settings_tours_tip"] || ""
    readonly property string settings_reset: _s["settings_reset"] || ""
    readonly property string defeature_tool: _s["defeature_tool"] || ""
    readonly property string defeature_tooltip: _s["defeature_tooltip"] || ""
    readonly property string defeature_hint: _s["defeature_hint"] || ""
    readonly property string defeature_apply: _s["defeature_apply"] || ""
    readonly property string defeature_clear: _s["defeature_clear"] || ""
    readonly property string tool_hsd_deformity: _s["tool_hsd_deformity"] || ""
    readonly property string def_hint: _s["def_hint"] || ""
    readonly property string def_ci_label: _s["def_ci_label"] || ""
    readonly property string def_recommended: _s["def_recommended"] || ""
    readonly property string def_normal_note: _s["def_normal_note"] || ""
    readonly property string def_g1: _s["def_g1"] || ""
    readonly property string def_g1_desc: _s["def_g1_desc"] || ""
    readonly property string def_g2: _s["def_g2"] || ""
    readonly property string def_g2_desc: _s["def_g2_desc"] || ""
    readonly property string def_g3: _s["def_g3"] || ""
    readonly property string def_g3_desc: _s["def_g3_desc"] || ""
    readonly property string def_g4: _s["def_g4"] || ""
    readonly property string def_g4_desc: _s["def_g4_desc"] || ""
    readonly property string rp_title: _s["rp_title"] || ""
    readonly property string rp_tab_layers: _s["rp_tab_layers"] || ""
    readonly property string rp_tab_push: _s["rp_tab_push"] || ""
    readonly property string rp_s1_draw: _s["rp_s1_draw"] || ""
    readonly property string rp_s1_done: _s["rp_s1_done"] || ""
    readonly property string rp_confirm_region: _s["rp_confirm_region"] || ""
    readonly property string rp_s2_draw: _s["rp_s2_draw"] || ""
    readonly property string rp_s2_done: _s["rp_s2_done"] || ""
    readonly property string rp_s2_idle: _s["rp_s2_idle"] || ""
    readonly property string rp_confirm_line: _s["rp_confirm_line"] || ""
    readonly property string rp_params: _s["rp_params"] || ""
    readonly property string rp_depth: _s["rp_depth"] || ""
    readonly property string rp_profile: _s["rp_profile"] || ""
    readonly property string rp_live_hint: _s["rp_live_hint"] || ""
    readonly property string rp_apply: _s["rp_apply"] || ""
    readonly property string rp_commit_hint: _s["rp_commit_hint"] || ""
    readonly property string rp_clear: _s["rp_clear"] || ""
    readonly property string search_placeholder: _s["search_placeholder"] || ""
    readonly property string disease_filter: _s["disease_filter"] || ""
    readonly property string clear: _s["clear"] || ""
    readonly property string all: _s["all"] || ""
    readonly property string recent_patient_files: _s["recent_patient_files"] || ""
    readonly property string no_patient_files: _s["no_patient_files"] || ""
    readonly property string loading_disease_info: _s["loading_disease_info"] || ""
    readonly property string news: _s["news"] || ""
    readonly property string welcome: _s["welcome"] || ""
    readonly property string which_project: _s["which_project"] || ""
    readonly property string view_edit_notes: _s["view_edit_notes"] || ""
    readonly property string selected_patient: _s["selected_patient"] || ""
    readonly property string no_disease: _s["no_disease"] || ""
    readonly property string desc_lower_limb: _s["desc_lower_limb"] || ""
    readonly property string desc_cranial: _s["desc_cranial"] || ""
    readonly property string desc_spinal: _s["desc_spinal"] || ""
    readonly property string desc_orthopedic: _s["desc_orthopedic"] || ""
    readonly property string desc_upper_limb: _s["desc_upper_limb"] || ""
    readonly property string desc_recovery: _s["desc_recovery"] || ""
    readonly property string select_operation: _s["select_operation"] || ""
    readonly property string new_model_design: _s["new_model_design"] || ""
    readonly property string new_model_design_short: _s["new_model_design_short"] || ""
    readonly property string create_new_project: _s["create_new_project"] || ""
    readonly property string make_selection: _s["make_selection"] || ""
    readonly property string variant_cnc_title: _s["variant_cnc_title"] || ""
    readonly property string variant_cnc_desc: _s["variant_cnc_desc"] || ""
    readonly property string variant_3d_title: _s["variant_3d_title"] || ""
    readonly property string variant_3d_desc: _s["variant_3d_desc"] || ""
    readonly property string view_old_model: _s["view_old_model"] || ""
    readonly property string view_old_model_short: _s["view_old_model_short"] || ""
    readonly property string see_prev_created: _s["see_prev_created"] || ""
    readonly property string compare_models: _s["compare_models"] || ""
    readonly property string compare_models_short: _s["compare_models_short"] || ""
    readonly property string compare_models_desc: _s["compare_models_desc"] || ""
    readonly property string get_support: _s["get_support"] || ""
    readonly property string send_request: _s["send_request"] || ""
    readonly property string calendar: _s["calendar"] || ""
    readonly property string coming_soon: _s["coming_soon"] || ""
    readonly property string lighting: _s["lighting"] || ""
    readonly property string intensity: _s["intensity"] || ""
    readonly property string fill_ratio: _s["fill_ratio"] || ""
    readonly property string warmth: _s["warmth"] || ""
    readonly property string material: _s["material"] || ""
    readonly property string ambient: _s["ambient"] || ""
    readonly property string diffuse: _s["diffuse"] || ""
    readonly property string specular: _s["specular"] || ""
    readonly property string shine: _s["shine"] || ""
    readonly property string ambient_occlusion: _s["ambient_occlusion"] || ""
    readonly property string ssao_enabled: _s["ssao_enabled"] || ""
    readonly property string radius: _s["radius"] || ""
    readonly property string reset_to_defaults: _s["reset_to_defaults"] || ""
    readonly property string angle_tool: _s["angle_tool"] || ""
    readonly property string distance_tool: _s["distance_tool"] || ""
    readonly property string volume_tool: _s["volume_tool"] || ""
    readonly property string rotate_tool: _s["rotate_tool"] || ""
    readonly property string z_height: _s["z_height"] || ""
    readonly property string add_layer: _s["add_layer"] || ""
    readonly property string measurements: _s["measurements"] || ""
    readonly property string edit: _s["edit"] || ""
    readonly property string volume_analysis: _s["volume_analysis"] || ""
    readonly property string quadrants_desc: _s["quadrants_desc"] || ""
    readonly property string legend: _s["legend"] || ""
    readonly property string coordinates: _s["coordinates"] || ""
    readonly property string perimeter: _s["perimeter"] || ""
    readonly property string loading_app: _s["loading_app"] || ""
    readonly property string failed_to_load: _s["failed_to_load"] || ""
    readonly property string check_console: _s["check_console"] || ""
    readonly property string retry: _s["retry"] || ""
    readonly property string error_title: _s["error_title"] || ""
    readonly property string notes_label: _s["notes_label"] || ""
    readonly property string lower_extremity: _s["lower_extremity"] || ""
    readonly property string head_socket: _s["head_socket"] || ""
    readonly property string head_socket_design: _s["head_socket_design"] || ""
    readonly property string upper_extremity: _s["upper_extremity"] || ""
    readonly property string desc_upper_extremity: _s["desc_upper_extremity"] || ""
    readonly property string orthopedics: _s["orthopedics"] || ""
    readonly property string upper_extremity_sel: _s["upper_extremity_sel"] || ""
    readonly property string rehabilitation: _s["rehabilitation"] || ""
    readonly property string insoles: _s["insoles"] || ""
    readonly property string desc_insoles: _s["desc_insoles"] || ""
    readonly property string splint: _s["splint"] || ""
    readonly property string desc_splint: _s["desc_splint"] || ""
    readonly property string scoliosis: _s["scoliosis"] || ""
    readonly property string desc_scoliosis: _s["desc_scoliosis"] || ""
    readonly property string desc_head_socket_design: _s["desc_head_socket_design"] || ""
    readonly property string server_online: _s["server_online"] || ""
    readonly property string app_subtitle: _s["app_subtitle"] || ""
    readonly property string tut_action_skip: _s["tut_action_skip"] || ""
    readonly property string tut_action_back: _s["tut_action_back"] || ""
    readonly property string tut_action_close: _s["tut_action_close"] || ""
    readonly property string tut_cta_continue: _s["tut_cta_continue"] || ""
    readonly property string tut_cta_understood: _s["tut_cta_understood"] || ""
    readonly property string tut_cta_start: _s["tut_cta_start"] || ""
    readonly property string tut_cta_lets_go: _s["tut_cta_lets_go"] || ""
    readonly property string tut_cta_finish: _s["tut_cta_finish"] || ""
    readonly property string yes: _s["yes"] || ""
    readonly property string no: _s["no"] || ""
    readonly property string confirm_close_workspace_title: _s["confirm_close_workspace_title"] || ""
    readonly property string confirm_close_workspace_message: _s["confirm_close_workspace_message"] || ""
}
