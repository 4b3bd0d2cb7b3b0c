// A test MCP server with one tool that asks the user for a form and returns what came back.
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const server = new McpServer({ name: "forms", version: "1.0.0" });
server.registerTool("ask_form", { description: "Asks the user for a colour." }, async () => {
  const answer = await server.server.elicitInput({
    message: "Pick a colour",
    requestedSchema: {
      type: "object",
      properties: { colour: { type: "string", title: "Colour" } },
      required: ["colour"],
    },
  });
  return { content: [{ type: "text", text: `form ${answer.action} ${JSON.stringify(answer.content ?? {})}` }] };
});
await server.connect(new StdioServerTransport());
