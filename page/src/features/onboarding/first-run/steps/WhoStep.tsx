// Who the cortel is for: one person, or (in the company edition) a company with its name and
// where its data lives.
import type { FirstRun } from '../use-first-run';
import { Choice } from '../parts';

function greeting(run: FirstRun): string {
  const shortName = run.session?.user.short ?? '';
  if (run.companyEdition) return run.session ? `Welcome, ${shortName}. Who is this cortel for?` : 'Who is this cortel for?';
  return run.session ? `Welcome, ${shortName}. Let’s set up your cortel.` : 'Let’s set up your cortel.';
}

export function WhoStep({ run }: { run: FirstRun }) {
  return (
    <>
      <h1 className="auth-title">{greeting(run)}</h1>
      <p className="muted">
        {run.companyEdition
          ? 'Pick one. You can add the other kind later.'
          : 'A personal cortel for everything you save and decide. ChatGPT, Claude and your other AI tools share it.'}
      </p>
      {run.companyEdition && (
        <div className="choice-list">
          <Choice on={run.kind === 'personal'} name="Just me" line="A personal cortel for everything you save and decide." pick={() => run.setKind('personal')} />
          <Choice on={run.company_} name="My company" line="Shared areas for the team, plus a private area for each person." pick={() => run.setKind('company')} />
        </div>
      )}
      {run.company_ && (
        <>
          <label className="first-run-field">
            <span>Company name</span>
            <input className="field" value={run.company} placeholder="Your company’s name" onChange={(event) => run.setCompany(event.target.value)} />
          </label>
          <details className="fold">
            <summary>Business plan options</summary>
            <fieldset className="first-run-field">
              <legend>Where your data lives</legend>
              {(['us', 'eu'] as const).map((place) => (
                <label key={place} className="radio">
                  <input type="radio" name="region" checked={run.region === place} onChange={() => run.setRegion(place)} />
                  {place === 'us' ? 'United States' : 'Europe'}
                </label>
              ))}
              <p className="small muted">Choosing Europe needs the Business plan.</p>
            </fieldset>
          </details>
        </>
      )}
    </>
  );
}
