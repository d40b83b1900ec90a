// Files and links dropped anywhere on the page: a veil says what the drop adds, and the drop
// reads it into To check (or saves dropped text as a note).
import { useEffect, useRef, useState } from 'react';
import { matchesUnfinished } from '../../api/unfinished';
import { Icon } from '../../kit/icons';
import { toast } from '../../kit/toast';
import { useCortelData, useSlice } from '../../controller/controller';
import { saveFailureText } from '../../controller/failures';
import { useAppHost } from '../../bridge/host';
import { dropOn, dropZoneAt, releaseDropped, takeDropped } from './dropped';
import { type DragKind, dragKind, droppedText, filesAndFolders, foldersSentence } from './veil';

/** Whether a drop on this element goes into text the person is editing. */
function editable(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement);
}

export function DropTarget({ projectId }: { projectId: string | null }) {
  const { projects } = useCortelData();
  const add = useSlice('add');
  const { droppedFiles } = useAppHost();
  const [shown, setShown] = useState<DragKind | null>(null);
  const latest = useRef(add);
  latest.current = add;
  const project = projectId ? projects.find((candidate) => candidate.id === projectId) : undefined;
  const projectRef = useRef(project);
  projectRef.current = project;

  useEffect(() => {
    let inside = false;
    let entered = 0;
    // A drag of files from another program that the desktop took itself and the veil showed.
    let fromDesktop = false;
    const hide = () => {
      entered = 0;
      fromDesktop = false;
      setShown(null);
    };
    const ignored = () => inside || latest.current.addOpen;
    const carriesPage = (event: DragEvent) => {
      const types = [...(event.dataTransfer?.types ?? [])];
      return types.includes('Files') || types.includes('text/uri-list');
    };
    // A drop the veil does not take must not open the file or link in the window itself.
    const refuse = (event: DragEvent) => {
      if (!carriesPage(event) || editable(event.target)) return;
      event.preventDefault();
      if (event.type === 'dragover' && event.dataTransfer) event.dataTransfer.dropEffect = 'none';
    };

    const onDragStart = () => {
      inside = true;
    };
    const onDragEnd = () => {
      inside = false;
    };
    const onEnter = (event: DragEvent) => {
      if (ignored()) return;
      const kind = dragKind([...(event.dataTransfer?.types ?? [])]);
      if (!kind) return;
      entered += 1;
      setShown(kind);
    };
    const onOver = (event: DragEvent) => {
      if (ignored() || entered === 0) {
        refuse(event);
        return;
      }
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    };
    const onLeave = () => {
      if (entered === 0) return;
      entered -= 1;
      if (entered === 0) setShown(null);
    };
    const onDrop = (event: DragEvent) => {
      if (ignored() || entered === 0 || !event.dataTransfer) {
        refuse(event);
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      hide();
      void take(event.dataTransfer);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') hide();
    };

    /** Reads each file into the cortel, carrying on an upload of it that stopped. */
    function addFile(file: File) {
      const { ingestFile, resumeUpload, unfinished } = latest.current;
      const project = projectRef.current;
      const stopped = unfinished.find((entry) => matchesUnfinished(entry, file));
      if (stopped) void resumeUpload(stopped, file);
      else void ingestFile(file, project ? { projectId: project.id, areaId: project.area.id } : {});
    }

    async function take(data: DataTransfer) {
      const { ingestLink, saveNote } = latest.current;
      const project = projectRef.current;
      const types = [...data.types];
      if (types.includes('Files')) {
        const { files, folders } = filesAndFolders(data);
        if (folders > 0) toast(foldersSentence(folders));
        for (const file of files) addFile(file);
        return;
      }
      const dropped = droppedText(data.getData('text/uri-list'), data.getData('text/plain'));
      if (!dropped) return;
      if ('link' in dropped) {
        void ingestLink(dropped.link);
        return;
      }
      try {
        await saveNote(dropped.note, false, project?.id);
      } catch (error) {
        console.error('Quillon could not save dropped text', error);
        toast.error(saveFailureText(error));
      }
    }

    // Capture phase: the veil hears a drag before any element of the page can take it.
    const listeners: [string, (event: never) => void][] = [
      ['dragstart', onDragStart],
      ['dragend', onDragEnd],
      ['dragenter', onEnter],
      ['dragover', onOver],
      ['dragleave', onLeave],
      ['drop', onDrop],
      ['keydown', onKey],
    ];
    for (const [type, listener] of listeners) window.addEventListener(type, listener as EventListener, true);
    window.addEventListener('blur', hide);

    // The desktop says when such a drag is over the window, and that it has gone, also just
    // before its drop.
    const stopDrag = droppedFiles?.onDrag((on) => {
      if (!on) {
        setShown(null);
        return;
      }
      if (ignored()) return;
      fromDesktop = true;
      setShown('files');
    });
    const stopDrop = droppedFiles?.onDrop((drop) => {
      const tell = (sentence: string) => toast(sentence);
      const taken = fromDesktop && !ignored();
      fromDesktop = false;
      if (taken) {
        void takeDropped(drop, droppedFiles, addFile, tell);
        return;
      }
      // With the sheet open only its own drop zones take files; elsewhere the drop is let go.
      const zone = latest.current.addOpen ? dropZoneAt(drop.x, drop.y) : null;
      if (!zone) {
        releaseDropped(drop, droppedFiles);
        return;
      }
      const files: File[] = [];
      void takeDropped(drop, droppedFiles, (file) => files.push(file), tell).then(() => {
        if (files.length > 0) dropOn(zone, files);
      });
    });
    return () => {
      for (const [type, listener] of listeners) window.removeEventListener(type, listener as EventListener, true);
      window.removeEventListener('blur', hide);
      stopDrag?.();
      stopDrop?.();
    };
  }, [droppedFiles]);

  if (!shown) return null;
  return (
    <div className="drop-veil" role="status" data-view="Drop to add">
      <div className="drop-veil-card">
        <Icon name={shown === 'files' ? 'upload' : 'plus'} size="lg" />
        <p>{shown === 'link' ? 'Drop to add this link' : 'Drop to add to your cortel'}</p>
        <p className="small muted">{project ? `It goes in ${project.name}` : 'Your cortel reads it and keeps where it came from'}</p>
      </div>
    </div>
  );
}
