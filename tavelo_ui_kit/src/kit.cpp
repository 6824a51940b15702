// The kit's components live in the folders beside this file; this unit anchors the library target.
namespace tavelo::kit {}
