// The program on Qt Quick's OpenGL scene graph instead of its software one,
// for the renderer comparison of bench/compare.
#include "app/RunLunotar.h"

int main(int argc, char* argv[]) {
    lunotar::RunOptions options;
    options.sceneGraph = lunotar::SceneGraph::openGL;
    return lunotar::runLunotar(argc, argv, options);
}
