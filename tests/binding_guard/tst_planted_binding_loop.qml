import QtQuick
import QtTest

// A binding loop made inside a test function, which passes: the program running this file must still fail.
TestCase {
    name: "PlantedBindingLoop"

    QtObject {
        id: looping

        property bool closed: false
        property int a: closed ? b + 1 : 0
        property int b: a + 1
    }

    function test_loop_made_inside_a_test_function() {
        looping.closed = true
        verify(looping.closed)
    }
}
