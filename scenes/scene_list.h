// Every scene of the game, one line each: SCENE(RegisterXScene), where
// scenes/x_scene.cpp defines `void RegisterXScene()` calling RegisterScene
// (scenes/scene_setup.h). Read by scenes.h and scenes.cpp only.
SCENE(RegisterLoadingScene)
SCENE(RegisterTitleScene)
SCENE(RegisterGameScene)
SCENE(RegisterCommonScene)
SCENE(RegisterMenuScene)
SCENE(RegisterEditorScene)
