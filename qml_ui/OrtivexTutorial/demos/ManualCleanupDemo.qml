import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["demo_cleanup_3_lasso_ile_temizlendi"]
    points: [{ x: 0.15, y: 0.2 }, { x: 0.85, y: 0.3 }, { x: 0.2, y: 0.85 }]
}
