// The WebSocket server of the loopback service's speech socket. The service's own folder lies
// outside the page's, where its packages are installed: it takes the package through here.
export { WebSocketServer, type WebSocket, type RawData } from 'ws';
