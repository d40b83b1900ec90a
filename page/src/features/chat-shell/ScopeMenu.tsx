// The scope button: where new questions go, "Everything" or one project; choosing starts a new chat.
import { Icon } from '../../kit/icons';
import { Menu, MenuContent, MenuItem, MenuLabel, MenuTrigger } from '../../kit/ui/menu';
import { useCortelData } from '../../controller/controller';
import { useShell } from './context';
import { everything } from './model';
import { ProjectMark } from './ProjectMark';

export function useScopeName(): string {
  const { state } = useShell();
  const { projects } = useCortelData();
  if (state.scope.kind === 'global') return 'Everything';
  const { projectId } = state.scope;
  return projects.find((project) => project.id === projectId)?.name ?? 'Everything';
}

export function ScopeMenu({ lead = '' }: { lead?: string }) {
  const { shell, state } = useShell();
  const { projects } = useCortelData();
  const name = useScopeName();
  const scoped = state.scope.kind === 'project' ? state.scope.projectId : null;
  const tick = (on: boolean) => (on ? <Icon name="check" size="sm" /> : <span className="cs-tick-space" />);
  return (
    <Menu>
      <MenuTrigger asChild>
        <button type="button" className="cs-scope-btn" aria-label={`Chat in ${name}. Change it`}>
          {lead}
          {name}
          <Icon name="chevD" size="xs" />
        </button>
      </MenuTrigger>
      <MenuContent align="start">
        <MenuLabel className="tiny muted">Chat in</MenuLabel>
        <MenuItem onSelect={() => shell.setScope(everything)}>
          {tick(scoped === null)} Everything
        </MenuItem>
        {projects.map((project) => (
          <MenuItem key={project.id} onSelect={() => shell.setScope({ kind: 'project', projectId: project.id })}>
            {tick(project.id === scoped)}
            <ProjectMark project={project} /> {project.name}
          </MenuItem>
        ))}
      </MenuContent>
    </Menu>
  );
}
