import QtQuick

// The viewport's mouse bindings on a head: "basic" (rotate, wheel),
// "modifiers" (Shift pan, Ctrl dolly) or "all" (default).
DemoScene {
    property string mode: "all"
    subject: "head"
    showMarkers: false
    captionKeys: mode === "basic" ? ["tut_demo_mouse_rotate", "tut_demo_mouse_wheel"]
               : (mode === "modifiers" ? ["tut_demo_mouse_pan", "tut_demo_mouse_dolly"]
               : ["tut_demo_mouse_rotate", "tut_demo_mouse_wheel", "tut_demo_mouse_pan", "tut_demo_mouse_dolly"])
    points: mode === "basic" ? [{ x: 0.3, y: 0.5, press: true }, { x: 0.7, y: 0.5 }, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }]
          : (mode === "modifiers" ? [{ x: 0.3, y: 0.4, press: true }, { x: 0.7, y: 0.6 }, { x: 0.5, y: 0.3, press: true }, { x: 0.5, y: 0.7 }]
          : [{ x: 0.3, y: 0.5, press: true }, { x: 0.7, y: 0.5 }, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 },
             { x: 0.3, y: 0.4, press: true }, { x: 0.7, y: 0.6 }, { x: 0.5, y: 0.3, press: true }, { x: 0.5, y: 0.7 }])
}
