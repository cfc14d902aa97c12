// The editor with the project entries and the new-project dialog in a bar below it, for the project file
// and media panel browser tests.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { NewProjectDialog } from "../../../../page/editor/project/NewProjectDialog";
import { ProjectMenuItems } from "../../../../page/editor/project/ProjectMenuItems";
import { AuthModalProvider, SessionProvider } from "../../../../page/frame/account/providers";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { EditorPage } from "../../../../page/frame/layout/EditorPage";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { ToastStack } from "../../../../page/frame/widgets/ToastStack";

// Read-only access for the test's checks of the store.
(window as unknown as { projectStore: typeof useProjectStore }).projectStore = useProjectStore;

function Harness() {
  const [newOpen, setNewOpen] = useState(false);
  return (
    <LanguageProvider>
      <AuthModalProvider>
        <SessionProvider>
          <div
            data-harness="project-bar"
            style={{ display: "flex", position: "fixed", bottom: 0, left: 0, zIndex: 100 }}
          >
            <ProjectMenuItems onDone={() => {}} />
            <button type="button" data-harness="new-project" onClick={() => setNewOpen(true)}>
              new
            </button>
          </div>
          <NewProjectDialog open={newOpen} onClose={() => setNewOpen(false)} />
          <EditorPage />
          <ToastStack />
        </SessionProvider>
      </AuthModalProvider>
    </LanguageProvider>
  );
}

localStorage.setItem("mirolune-lang", "en");
localStorage.setItem("mirolune-onboarding-tour-seen", "1");
createRoot(document.getElementById("root") as HTMLElement).render(<Harness />);
