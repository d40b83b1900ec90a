// The redactor against secretlint on secretlint's own rule vectors and a corpus made per vendor,
// and its check digits against an IBAN library and known card and routing numbers. A finding of
// a vendor a row of ours covers that survives our redaction fails, whatever the reason; the
// findings of other vendors are only listed.
import { isValidIBAN } from 'ibantools';
import { expect, test } from 'vitest';
import { compare, generatedCorpus, secretlint, vectors } from '../../../../bench/redact/corpus.mjs';
import { cardCheck, ibanCheck, redactText, routingCheck } from '../../../src/sources/redact';

test('no finding of secretlint\'s own vectors of a vendor we cover survives our redaction', () => {
  const all = vectors();
  expect(all.length).toBeGreaterThan(50);
  const misses: string[] = [];
  const listed: string[] = [];
  for (const vector of all) {
    const result = compare(vector.text, vector.messages, redactText);
    misses.push(...result.misses.map((miss) => `${vector.name}: ${miss.id} ${miss.span}`));
    listed.push(...result.listed.map((item) => `${vector.name}: ${item.id}`));
  }
  console.info(`secretlint findings of vendors we do not cover, ${listed.length}:\n${listed.join('\n')}`);
  expect(misses).toEqual([]);
});

test('keys made in each vendor\'s form are removed, near misses stay, and secretlint finds nothing we miss', async () => {
  const lint = await secretlint();
  const misses: string[] = [];
  let found = 0;
  for (const line of generatedCorpus(5)) {
    const redacted = redactText(line.text);
    expect(redacted !== line.text, `${line.vendor}: ${line.text}`).toBe(line.secret);
    const findings = await lint(line.text);
    found += findings.length;
    const result = compare(line.text, findings, redactText);
    misses.push(...result.misses.map((miss) => `${line.vendor}: ${miss.id} ${miss.span}`));
  }
  expect(found).toBeGreaterThan(30);
  expect(misses).toEqual([]);
}, 60_000);

test('a finding of a vendor we cover that the redaction leaves is a miss, whatever our rows make of it; another vendor\'s is listed', () => {
  const text = 'deploy with glpat-aBcDeFgHiJkLmNoPqRsT today';
  const range: [number, number] = [12, 38];
  const keep = (kept: string) => kept;
  const gitlab = [{ messageId: 'GITLAB_PERSONAL_ACCESS_TOKEN', range }];
  expect(compare(text, gitlab, keep)).toEqual({ misses: [{ id: 'GITLAB_PERSONAL_ACCESS_TOKEN', span: 'glpat-aBcDeFgHiJkLmNoPqRsT' }], listed: [] });
  expect(compare(text, [{ messageId: 'SHOPIFY_KEY', range }], keep)).toEqual({ misses: [], listed: [{ id: 'SHOPIFY_KEY', span: 'glpat-aBcDeFgHiJkLmNoPqRsT' }] });
  expect(compare(text, gitlab, redactText)).toEqual({ misses: [], listed: [] });
});

/** Every number with one of its digits changed to each other digit. */
function mutations(number: string): string[] {
  const changed: string[] = [];
  for (let i = 0; i < number.length; i += 1) {
    if (!/\d/.test(number[i]!)) continue;
    for (const digit of '0123456789') {
      if (digit !== number[i]) changed.push(number.slice(0, i) + digit + number.slice(i + 1));
    }
  }
  return changed;
}

test.each([
  'GB82WEST12345698765432', 'DE89370400440532013000', 'FR1420041010050500013M02606', 'NL91ABNA0417164300',
  'CH9300762011623852957', 'NO9386011117947', 'BE68539007547034', 'IT60X0542811101000000123456',
  'ES9121000418450200051332', 'PL61109010140000071219812874',
])('the IBAN check agrees with ibantools on %s and each one-digit change of it', (iban) => {
  expect(ibanCheck(iban)).toBe(true);
  for (const changed of mutations(iban)) expect(ibanCheck(changed), changed).toBe(isValidIBAN(changed));
});

test.each(['4111111111111111', '5555555555554444', '378282246310005', '6011111111111117', '3530111333300000', '2223003122003222'])(
  'the card %s passes and none of its one-digit changes does',
  (card) => {
    expect(cardCheck(card)).toBe(true);
    for (const changed of mutations(card)) expect(cardCheck(changed), changed).toBe(false);
  },
);

test.each(['011000015', '021000021', '026009593', '111000025'])('the routing number %s passes and no one-digit change does', (aba) => {
  expect(routingCheck(aba)).toBe(true);
  for (const changed of mutations(aba)) expect(routingCheck(changed), changed).toBe(false);
});
