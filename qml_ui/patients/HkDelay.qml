import QtQuick

// Runs a function once after a delay, on a timer made for that call and
// destroyed after it fires (the invitation's polling uses it).
QtObject {
    id: delay

    property Component timerComponent: Component {
        Timer { repeat: false }
    }

    function sonra(fn, ms) {
        var timer = timerComponent.createObject(delay, { interval: ms })
        timer.triggered.connect(function() {
            timer.destroy()
            fn()
        })
        timer.start()
    }
}
