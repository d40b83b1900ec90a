// A LinkedIn profile saved as PDF, chosen or dropped onto the field; a file that is no PDF or too
// large says why and is not taken.
import { type DragEvent, useId, useState } from 'react';
import { Icon } from '../../kit/icons';
import { pdfProblem, PDF_TYPE } from './link-rows';

export interface PdfFieldProps {
  /** What the field reads, such as "or drop the PDF". */
  label: string;
  file: File | null;
  onFile: (file: File | null) => void;
}

export function PdfField({ label, file, onFile }: PdfFieldProps) {
  const [problem, setProblem] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const problemId = useId();
  const take = (chosen: File | undefined) => {
    if (!chosen) return;
    const why = pdfProblem(chosen);
    setProblem(why);
    onFile(why === null ? chosen : null);
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    setOver(false);
    take(event.dataTransfer.files[0]);
  };
  return (
    <div className="onb-pdf">
      <label
        className={over ? 'onb-pdf-drop over' : 'onb-pdf-drop'}
        data-testid="pdf-drop"
        onDragOver={(event) => {
          event.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={drop}
      >
        <Icon name="doc" size="sm" />
        <span>{file ? file.name : label}</span>
        <input
          type="file"
          className="sr"
          accept={PDF_TYPE}
          aria-describedby={problem ? problemId : undefined}
          onChange={(event) => {
            take(event.target.files?.[0]);
            event.target.value = '';
          }}
        />
      </label>
      {problem && (
        <p id={problemId} className="auth-error small" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
