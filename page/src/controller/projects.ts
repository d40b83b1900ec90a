// Projects and areas changed from this window; each gives the service's answer to its caller.
import type { CallArgs } from '../api/client';
import type { Ctx } from './types';

export function projectActions(ctx: Ctx) {
  const { store, client } = ctx;
  return {
    async addProject(body: CallArgs<'createProject'>['body']) {
      const answer = await client.call('createProject', { body });
      store.set((state) => ({ projects: [...state.projects, answer.project] }));
      return answer;
    },

    async saveProjectSettings(id: string, body: CallArgs<'updateProjectSettings'>['body']) {
      const answer = await client.call('updateProjectSettings', { params: { id }, body });
      store.set((state) => ({ projects: state.projects.map((project) => (project.id === id ? answer.project : project)) }));
      return answer;
    },

    /** Deletes an area with its projects and what was saved in it. */
    async deleteArea(id: string) {
      const answer = await client.call('deleteArea', { params: { id } });
      store.set((state) => ({
        areas: state.areas.filter((area) => area.id !== id),
        projects: state.projects.filter((project) => project.area.id !== id),
        memories: state.memories.filter((memory) => memory.area.id !== id),
      }));
      return answer;
    },
  };
}
