// The MCP server of the loopback service's AI tool endpoint (the official SDK). The service's own
// folder lies outside the page's, where its packages are installed: it takes the package through here.
export { McpServer, ResourceTemplate } from '@modelcontextprotocol/sdk/server/mcp.js';
export { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
export { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';
