// The strip above the steps while the person's links are read: how the reading goes, and once it
// ended a way to the review, which comes back to the step the person was on.
import { Button } from '../../kit/ui/button';
import type { OnboardingStep, StepProps } from './flow';
import type { LinksJob } from './links-job';
import { stripLine } from './picked';
import './links.css';

export interface LinksStripProps extends Pick<StepProps, 'update' | 'go'> {
  job: Pick<LinksJob, 'reading' | 'pdfReading'>;
  /** The step on screen, where the review returns. */
  step: OnboardingStep;
}

export function LinksStrip({ job, step, update, go }: LinksStripProps) {
  if (job.reading === null) return null;
  const line = stripLine(job.reading, job.pdfReading);
  return (
    <div className="onb-strip" role="status">
      {line.button === null && <span className="onb-spinner" aria-hidden="true" />}
      <span className="grow">{line.sentence}</span>
      {line.button && (
        <Button
          size="sm"
          variant="outline"
          onClick={() => {
            update({ pickedReturn: step });
            go('picked');
          }}
        >
          {line.button}
        </Button>
      )}
    </div>
  );
}
