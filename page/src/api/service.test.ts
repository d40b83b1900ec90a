import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { loadServiceAddresses, serviceFile } from '../../service.config';
import { ServiceAddresses } from './addresses';
import { service } from './service';

const top = resolve(__dirname, '../../..');

describe('the service addresses built into the page', () => {
  test('are those of the build’s service file', () => {
    expect(service).toEqual(loadServiceAddresses());
  });

  test.each([
    [{}, 'config/service.json'],
    [{ QV_SERVICE: 'config/service.loopback.json' }, 'config/service.loopback.json'],
    [{ QV_SERVICE: '/etc/quillon/service.json' }, '/etc/quillon/service.json'],
  ])('the file read for %o is %s', (env, file) => {
    expect(serviceFile(env)).toBe(resolve(top, file));
  });

  test('the shipped and the loopback files are valid', () => {
    expect(loadServiceAddresses(resolve(top, 'config/service.json')).api).toMatch(/^https:/);
    expect(loadServiceAddresses(resolve(top, 'config/service.loopback.json')).api).toBe('http://127.0.0.1:8787');
  });

  const valid = {
    api: 'https://api.example.com',
    connect: 'https://connect.example.com',
    aiToolHost: 'mcp.example.com',
    downloads: 'https://download.example.com',
    updaterPublicKey: '',
  };

  test.each([
    ['http on another machine', { api: 'http://api.example.com' }],
    ['a trailing slash', { api: 'https://api.example.com/' }],
    ['an http connection service on another machine', { connect: 'http://connect.example.com' }],
    ['a user name', { api: 'https://me@api.example.com' }],
    ['a query', { downloads: 'https://download.example.com?x=1' }],
    ['a scheme in the AI tool host', { aiToolHost: 'https://mcp.example.com' }],
    ['an unknown key', { extra: 1 }],
  ])('a file with %s is refused', (_, change) => {
    expect(ServiceAddresses.safeParse(valid).success).toBe(true);
    expect(ServiceAddresses.safeParse({ ...valid, ...change }).success).toBe(false);
  });
});
