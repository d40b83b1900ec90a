// The figure beside the set-up wizard. Its drawing is still to come: until then it shows nothing.
export type SceneStage = 'looking' | 'choosing' | 'oops' | 'connecting' | 'connected' | 'drafting' | 'about';
export type SceneToolState = 'found' | 'aside' | 'connecting' | 'connected' | 'failed';

export interface SetupSceneProps {
  stage: SceneStage;
  tools: { id: string; name: string; state: SceneToolState; logo: string | null }[];
  projects: { id: string; name: string; out: boolean }[];
  /** The desktop's calm motion setting: null while the settings load, false without any. */
  calm: boolean | null;
}

export function SetupScene(_props: SetupSceneProps) {
  return null;
}
